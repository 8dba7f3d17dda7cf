/*
 * Drives a text-mode form through scripted keystrokes and checks the screen, the callers' buffers,
 * the beeps and the returned result. Each form test opens one window, defines fields over buffers
 * it owns and then runs the form until it returns or the script has no key left. The shared
 * fixture turns field numbers into screen positions, so the tests compare what is drawn with what
 * is stored. Tables of cases cover editing keys, moves between fields, the accept line and other
 * field lengths. The rest check help, refused definitions, failed allocation and the stripping of
 * blanks that turns a padded field back into plain text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/screen/wn_form.h"
#include "support/case_names.h"
#include "support/program_fixture.h"
#include "support/scripted_keys.h"

namespace {

using namespace dos_key;

// These are 46 characters, which is where the literal 46 in the accept line checks comes from; a
// change of wording has to change those too.
const std::string accept_line = "[Press ENTER to Accept, any other key to Edit]";

// A form of three 12-position fields in a window of its own, away from the
// corner so that interior and screen coordinates differ.
constexpr int win_row = 2, win_col = 3, win_width = 40, win_height = 6;
constexpr int field_count = 3;
constexpr int prompt_col = 1;
const char* const prompts[field_count] = {"A: ", "Bb: ", "C: "};

// Owns the window, the form and the field buffers for one test. The form is given its buffers when
// fields are defined but writes to them during a later run, so they are members and outlive each
// run.
class form_test : public program_fixture {
protected:
    WINDOWPTR wn = nullptr;
    WIFORM form = nullptr;
    // Twelve positions and a NUL for each field.
    char buffers[field_count][13];

    void SetUp() override {
        program_fixture::SetUp();
        // Clears a creation failure that is still armed, so that it can't hit the first form of
        // this test; TearDown does the same for the next one.
        wn_frmopn_fail_next(false);
        wn_init();
        wn = wn_open(0, win_row, win_col, win_width, win_height, 0x17, 0x34);
        ASSERT_NE(wn, nullptr);
        // Zeroed buffers make each field start empty unless a test copies text in before it runs
        // the form.
        std::memset(buffers, 0, sizeof buffers);
    }
    void TearDown() override {
        // The form goes before wn_exit ends the window system it draws in. A test that made no
        // form passes null here, which wn_frmcls answers with 0.
        wn_frmcls(form);
        form = nullptr;
        wn_exit();
        wn_frmopn_fail_next(false);
        program_fixture::TearDown();
    }
    void define_fields(int count = field_count) {
        // One record more than there are fields: the last record of a form can't be defined, and a
        // run stops at the first undefined one.
        form = wn_frmopn(count + 1);
        ASSERT_NE(form, nullptr);
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(wn_gtext(1, form, k, wn, k, prompt_col, prompts[k], 0x20, '_', 12, buffers[k], "", ""), 1);
    }
    // For scripts that bring the form to an end. The result is 1 when it was accepted and -2 when
    // it was left with Esc.
    int run(key_list script_keys) {
        script(std::move(script_keys));
        return wn_frmget(form);
    }
    // Runs the script to its end and leaves the form waiting for a key.
    void run_until_waiting(key_list script_keys) {
        // Reading past the end of the script throws, which stops the form in the middle of its
        // wait, with cursor and screen as a user would see them. The form stays usable: a later
        // run starts again at the first field.
        script(std::move(script_keys));
        EXPECT_THROW(wn_frmget(form), keys_exhausted);
    }
    // The 1 is the window's border: field 0 is in interior row 0, so on screen in row 2 + 1 + 0 =
    // 3.
    static int screen_row_of(int field) { return win_row + 1 + field; }
    // Border, prompt column and prompt length together: field 0 starts at 3 + 1 + 1 + 3 = 8, and
    // field 1, whose prompt is one character longer, at 9.
    static int field_screen_col(int field) {
        return win_col + 1 + prompt_col + static_cast<int>(std::strlen(prompts[field]));
    }
    std::string shown(int field) const { return text_at(screen_row_of(field), field_screen_col(field), 12); }
    // Takes exactly 12 characters, padded with blanks, because a stored field has its full length
    // whatever was typed.
    void expect_stored(int field, const char* twelve) {
        EXPECT_EQ(std::string(buffers[field], 12), twelve) << "field " << field;
        EXPECT_EQ(buffers[field][12], '\0') << "field " << field;
    }
    // The attribute is checked on both sides of the end: columns 0 to 45 are highlighted and
    // column 46 must be untouched, so the line is no wider than its text.
    void expect_accept_line_shown() {
        EXPECT_EQ(text_at(24, 0, 46), accept_line);
        for (int c = 0; c < 46; ++c)
            EXPECT_EQ(attr_at(24, c), 0x70) << "column " << c;
        EXPECT_EQ(attr_at(24, 46), blank_attribute);
    }
    // The attribute is checked as well as the text, since a highlighted row of blanks would pass
    // for an empty one.
    void expect_accept_line_gone() {
        EXPECT_EQ(screen_text_row(&screen, 24), std::string(80, ' '));
        EXPECT_EQ(attr_at(24, 0), blank_attribute);
    }
};

TEST_F(form_test, fields_are_drawn_before_the_first_key) {
    std::strcpy(buffers[0], "*.zip");
    // The blank and the underscore look the same once drawn, as a blank position is shown with the
    // fill character. Only the buffer tells them apart.
    std::strcpy(buffers[1], "a b_c");
    define_fields();
    // With no keys at all the first read throws, so whatever is on screen was drawn before the
    // form asked for input.
    run_until_waiting({});
    const char* expected[field_count] = {"*.zip_______", "a_b_c_______", "____________"};
    for (int k = 0; k < field_count; ++k) {
        int row = screen_row_of(k);
        int prompt_screen_col = win_col + 1 + prompt_col;
        EXPECT_EQ(text_at(row, prompt_screen_col, std::strlen(prompts[k])), prompts[k]);
        for (int c = prompt_screen_col; c < field_screen_col(k); ++c)
            EXPECT_EQ(attr_at(row, c), 0x17) << "prompt in the window's attribute";
        EXPECT_EQ(shown(k), expected[k]);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(attr_at(row, field_screen_col(k) + i), 0x20);
        EXPECT_EQ(attr_at(row, field_screen_col(k) + 12), 0x17) << "nothing past the field";
        EXPECT_EQ(text_at(row, field_screen_col(k) + 12, 1), " ");
    }
    EXPECT_EQ(screen.cursor_row, screen_row_of(0));
    EXPECT_EQ(screen.cursor_col, field_screen_col(0));
}

// One editing script for a single 12-position field. Beeps count refused characters only; a move
// that can't go further is silent.
struct edit_case {
    const char* name;
    const char* start;
    key_list keys;       // typed in field 1, which is then left with Esc
    const char* stored;  // 12 characters
    int beeps;
};

// Typing overwrites and moves on, and the cursor can stand at 0 to 12, where 12 is past the last
// position and takes no character. In "right stops past the last position" 13 Rights end at 12, X
// is refused with a beep, Left goes to 11 and Y lands there. Backspace blanks without closing the
// gap, while Del pulls the rest left and Ins pushes it right, losing the twelfth character.
const edit_case edit_cases[] = {
    {"characters replace", "*.zip", typed("ab"), "abzip       ", 0},
    {"into an empty field", "", typed("x.y"), "x.y         ", 0},
    {"twelve fit", "", typed("ABCDEFGHIJKL"), "ABCDEFGHIJKL", 0},
    {"a thirteenth is refused", "", typed("ABCDEFGHIJKLM"), "ABCDEFGHIJKL", 1},
    {"every one past the end is refused", "", typed("ABCDEFGHIJKLMNO"), "ABCDEFGHIJKL", 3},
    {"an underscore is kept", "", typed("my_f_"), "my_f_       ", 0},
    {"a blank is an empty position", "abc", typed(" "), " bc         ", 0},
    {"control characters are refused", "abc", keys_of({{1}, {31}, {127}, {200}, typed("x")}),
     "xbc         ", 4},
    {"keys without a character do nothing", "abc",
     keys_of({{0, 0x3C}, {0, 0x49}, {0, 0x51}, f1, {0, 0x44}, typed("x")}), "xbc         ", 0},
    {"left and right", "abc", keys_of({right, right, left, typed("X")}), "aXc         ", 0},
    {"left stops at the first position", "abc", keys_of({left, left, typed("X")}), "Xbc         ", 0},
    {"right stops past the last position", "abc", keys_of({times(13, right), typed("X"), left, typed("Y")}),
     "abc        Y", 1},
    {"backspace blanks the position it lands on", "abcd", keys_of({times(3, right), backspace, backspace}),
     "a  d        ", 0},
    {"backspace at the first position", "abc", keys_of({backspace, typed("X")}), "Xbc         ", 0},
    {"backspace after the twelfth", "ABCDEFGHIJKL", keys_of({times(12, right), backspace}), "ABCDEFGHIJK ",
     0},
    {"home", "abc", keys_of({right, right, home, typed("X")}), "Xbc         ", 0},
    {"end goes to the last position", "abc", keys_of({end, typed("XY")}), "abc        X", 1},
    {"del closes the gap", "abcdef", keys_of({right, del}), "acdef       ", 0},
    {"del empties the last position", "ABCDEFGHIJKL", keys_of({right, del}), "ACDEFGHIJKL ", 0},
    {"del on the last position", "ABCDEFGHIJKL", keys_of({end, del}), "ABCDEFGHIJK ", 0},
    {"del past the last position", "ABCDEFGHIJKL", keys_of({times(12, right), del}), "ABCDEFGHIJKL", 0},
    {"ins opens a blank and drops the last", "ABCDEFGHIJKL", keys_of({right, ins}), "A BCDEFGHIJK", 0},
    {"ins then a character", "*.zip", keys_of({ins, typed("a")}), "a*.zip      ", 0},
    {"ins twice", "*.zip", keys_of({ins, ins}), "  *.zip     ", 0},
    {"ctrl+right to the next word", "ab cd  ef", keys_of({ctrl_right, typed("X")}), "ab Xd  ef   ", 0},
    {"ctrl+right twice", "ab cd  ef", keys_of({ctrl_right, ctrl_right, typed("X")}), "ab cd  Xf   ", 0},
    {"ctrl+right from blanks", "  ab", keys_of({ctrl_right, typed("X")}), "  Xb        ", 0},
    {"ctrl+right without a next word", "ab cd", keys_of({ctrl_right, ctrl_right, typed("X")}),
     "ab Xd       ", 0},
    {"ctrl+left to the previous word", "ab cd  ef", keys_of({end, ctrl_left, typed("X")}), "ab cd  Xf   ",
     0},
    {"ctrl+left twice", "ab cd  ef", keys_of({end, ctrl_left, ctrl_left, typed("X")}), "ab Xd  ef   ", 0},
    {"ctrl+left inside a word", "ab cdef", keys_of({times(5, right), ctrl_left, typed("X")}),
     "ab Xdef     ", 0},
    {"ctrl+left without a word before", "  ab", keys_of({right, ctrl_left, typed("X")}), " Xab        ",
     0},
};

// GoogleTest prints a parameter through this overload; without it a failure would show the
// struct's raw bytes.
void PrintTo(const edit_case& c, std::ostream* out) {
    *out << c.name;
}

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface and not through TestWithParam, which would bring in a second test base.
class form_edit_test : public form_test, public ::testing::WithParamInterface<edit_case> {};

TEST_P(form_edit_test, editing_keys) {
    const edit_case& c = GetParam();
    SCOPED_TRACE(c.name);
    // Fills all 13 bytes with a character that is neither blank nor NUL. For a start text shorter
    // than 12, the padding and the closing NUL found afterwards must then have been written by the
    // form.
    std::memset(buffers[0], '\x7F', sizeof buffers[0]);
    std::strcpy(buffers[0], c.start);
    define_fields(1);
    // Esc gives -2 but still stores the field, which is why the buffer can be checked after it.
    EXPECT_EQ(run(keys_of({c.keys, esc})), -2);
    // A form that returned too early would leave keys in the script, and the checks below might
    // still pass.
    EXPECT_EQ(keys.remaining(), 0u);
    expect_stored(0, c.stored);
    EXPECT_EQ(keys.beeps, c.beeps);
    EXPECT_EQ(keys.discards, c.beeps) << "typed-ahead keys dropped on every refusal";
    std::string expected_shown = c.stored;
    // Turns the stored text into its drawn form: "a  d        " has to appear as "a__d________".
    for (char& ch : expected_shown)
        if (ch == ' ')
            ch = '_';
    EXPECT_EQ(shown(0), expected_shown);
}

INSTANTIATE_TEST_SUITE_P(cases, form_edit_test, ::testing::ValuesIn(edit_cases), case_named{});

// Steps taken one after another: each case replays the keys of the steps
// before its own.
const struct cursor_step {
    const char* name;
    // Only the keys this step adds; the position is where the cursor stands after all steps up to
    // this one.
    key_list keys;
    int position;
} cursor_steps[] = {
    {"typed xy", typed("xy"), 2},
    {"left", left, 1},
    {"end", end, 11},
    {"right past the last", right, 12},
    {"right stays there", right, 12},
    {"home", home, 0},
    {"ctrl+right", ctrl_right, 3},
};

std::string cursor_step_name(const ::testing::TestParamInfo<int>& info) {
    return "step_" + std::to_string(info.param) + "_" + test_name_of(cursor_steps[info.param].name);
}

class form_cursor_test : public form_test, public ::testing::WithParamInterface<int> {};

// The parameter is an index and not the step itself, because the test needs the steps before it.
// The last one replays 8 keys: x and y, then six single keys, ending at 3, where "cd" starts in
// "xy cd".
TEST_P(form_cursor_test, cursor_follows_the_editing_position) {
    const int step = GetParam();
    key_list so_far;
    for (int i = 0; i <= step; ++i)
        so_far = keys_of({so_far, cursor_steps[i].keys});
    std::strcpy(buffers[0], "ab cd");
    define_fields(1);
    run_until_waiting(so_far);
    EXPECT_EQ(screen.cursor_row, screen_row_of(0));
    EXPECT_EQ(screen.cursor_col, field_screen_col(0) + cursor_steps[step].position)
        << "after " << so_far.size() << " keys";
}

INSTANTIATE_TEST_SUITE_P(steps, form_cursor_test,
                         ::testing::Range(0, static_cast<int>(std::size(cursor_steps))), cursor_step_name);

// Which field a key leads to, seen by typing "x" there and leaving with Esc.
const struct field_end_case {
    const char* name;
    // Keys that lead from the first field to the one expected; the test adds the x and the Esc.
    key_list keys;
    int field;
} field_end_cases[] = {
    {"enter", enter, 1},
    {"tab", tab, 1},
    {"down", down, 1},
    {"up in the first field", up, 0},
    {"shift+tab in the first field", shift_tab, 0},
    {"up from the second", keys_of({enter, up}), 0},
    {"shift+tab from the third", keys_of({tab, tab, shift_tab}), 1},
    {"down twice", keys_of({down, down}), 2},
};

void PrintTo(const field_end_case& c, std::ostream* out) {
    *out << c.name;
}

class form_field_end_test : public form_test, public ::testing::WithParamInterface<field_end_case> {};

TEST_P(form_field_end_test, keys_that_end_a_field) {
    const field_end_case& c = GetParam();
    SCOPED_TRACE(c.name);
    define_fields();
    EXPECT_EQ(run(keys_of({c.keys, typed("x"), esc})), -2);
    // Compares two truth values, so it fails both when the x is missing from the expected field
    // and when it turns up in another.
    for (int k = 0; k < field_count; ++k)
        EXPECT_EQ(buffers[k][0] == 'x', k == c.field) << "field " << k;
    EXPECT_EQ(screen.cursor_row, screen_row_of(c.field));
}

INSTANTIATE_TEST_SUITE_P(keys, form_field_end_test, ::testing::ValuesIn(field_end_cases), case_named{});

TEST_F(form_test, the_last_field_is_reached_without_the_accept_line) {
    define_fields();
    run_until_waiting(keys_of({enter, tab}));
    expect_accept_line_gone();
    EXPECT_EQ(screen.cursor_row, screen_row_of(2));
}

// Enter, Tab and Down each leave one field here, so the third key, Down, shows that the accept
// line isn't tied to Enter.
TEST_F(form_test, the_last_field_leads_to_the_accept_line) {
    define_fields();
    run_until_waiting(keys_of({enter, tab, down}));
    expect_accept_line_shown();
}

const struct accept_answer_case {
    const char* name;
    key_list answer;
    int result;
} accept_answer_cases[] = {
    {"enter accepts", enter, 1},
    {"esc abandons", esc, -2},
};

void PrintTo(const accept_answer_case& c, std::ostream* out) {
    *out << c.name;
}

class form_accept_answer_test : public form_test, public ::testing::WithParamInterface<accept_answer_case> {};

// The third Enter leaves the last field and the answer goes to the accept line. The buffers are
// the same for both answers: after Esc the edits are still stored, so a caller has to go by the
// result to know that the form was abandoned.
TEST_P(form_accept_answer_test, the_accept_line_takes_one_key_and_goes) {
    const accept_answer_case& c = GetParam();
    SCOPED_TRACE(c.name);
    std::strcpy(buffers[2], "keep");
    define_fields();
    EXPECT_EQ(run(keys_of({typed("a"), enter, typed("b"), enter, enter, c.answer})), c.result);
    EXPECT_EQ(keys.remaining(), 0u);
    expect_accept_line_gone();
    expect_stored(0, "a           ");
    expect_stored(1, "b           ");
    expect_stored(2, "keep        ");
}

INSTANTIATE_TEST_SUITE_P(answers, form_accept_answer_test, ::testing::ValuesIn(accept_answer_cases), case_named{});

// A blank, the keys that would move between fields, and a key with no character, {0, 0x1C}, all
// count as "any other key" here.
const key_list other_keys[] = {typed("q"), typed(" "), tab, backspace, down, up, f1, {0, 0x1C}};

std::string other_key_name(const ::testing::TestParamInfo<key_list>& info) {
    return test_name_of_keys(info.param);
}

class form_other_key_test : public form_test, public ::testing::WithParamInterface<key_list> {};

TEST_P(form_other_key_test, any_other_key_at_the_accept_line_edits_again_from_the_first_field) {
    const key_list& other = GetParam();
    SCOPED_TRACE(testing::Message() << "key " << other.back());
    std::strcpy(buffers[1], "two");
    define_fields();
    // Back in field 1 the earlier edit is there: Right passes over it.
    run_until_waiting(keys_of({typed("a"), enter, enter, enter, other}));
    expect_accept_line_gone();
    EXPECT_EQ(screen.cursor_row, screen_row_of(0));
    EXPECT_EQ(screen.cursor_col, field_screen_col(0));
    // A fresh run starts at the first position of field 1 with the stored "a". Right skips it and
    // Z goes to position 1, giving "aZ"; three Enters leave the fields and the fourth accepts.
    EXPECT_EQ(run(keys_of({right, typed("Z"), enter, enter, enter, enter})), 1);
    expect_stored(0, "aZ          ");
    expect_stored(1, "two         ");
}

INSTANTIATE_TEST_SUITE_P(keys, form_other_key_test, ::testing::ValuesIn(other_keys), other_key_name);

// Fields not reached keep their buffers byte for byte; the field in which
// Esc is pressed keeps what was typed in it.
TEST_F(form_test, esc_in_a_field_ends_the_form_at_once) {
    std::strcpy(buffers[0], "one");
    // The literal has 12 characters and its own closing NUL, so exactly 13 bytes are copied. The
    // bytes after the first NUL would change if the form padded a field it had not reached.
    std::memcpy(buffers[2], "x\0garbage\0\0\0", 13);
    define_fields();
    char untouched[13];
    // Taken after the fields are defined, so the comparison covers what the run does.
    std::memcpy(untouched, buffers[2], 13);
    EXPECT_EQ(run(keys_of({typed("1"), enter, typed("two"), esc})), -2);
    expect_stored(0, "1ne         ");
    expect_stored(1, "two         ");
    EXPECT_EQ(std::memcmp(buffers[2], untouched, 13), 0);
    EXPECT_EQ(screen_text_row(&screen, 24), std::string(80, ' ')) << "no accept line";
}

TEST_F(form_test, every_field_left_is_stored_as_its_length_and_a_nul) {
    std::strcpy(buffers[0], "*.zip");
    for (int k = 1; k < field_count; ++k)
        std::memset(buffers[k], 'Q', 13);
    // The Q bytes behind the NUL must come out as blanks: the starting text ends at the NUL, not
    // at the field's length.
    buffers[1][0] = '\0';  // empty, with stale bytes after its NUL
    buffers[2][12] = '\0';
    define_fields();
    EXPECT_EQ(run(keys_of({enter, enter, enter, enter})), 1);
    expect_stored(0, "*.zip       ");
    expect_stored(1, "            ");
    expect_stored(2, "QQQQQQQQQQQQ");
}

// A field of another length gets exactly length characters and a NUL: the
// bytes after a buffer of length + 1 are never written.
const struct length_case {
    int length;
    const char* start;
    key_list keys;
    const char* stored;
    int beeps;
} length_cases[] = {
    {20, "abc", typed("123456789012345678901"), "12345678901234567890", 1},
    {20, "abcdefghijklmnopqrst", keys_of({end, typed("X")}), "abcdefghijklmnopqrsX", 0},
    {1, "", typed("xy"), "x", 1},
    {5, "toolongtext", {}, "toolo", 0},
};

// Named by the length and, as two cases have length 20, by the start.
std::string length_case_name(const length_case& c) {
    // An empty start gives the word "empty", as in length_1_from_empty.
    return "length_" + std::to_string(c.length) + "_from_" + (*c.start ? test_name_of(c.start) : "empty");
}

std::string length_name(const ::testing::TestParamInfo<length_case>& info) {
    return length_case_name(info.param);
}

void PrintTo(const length_case& c, std::ostream* out) {
    *out << length_case_name(c);
}

class form_length_test : public form_test, public ::testing::WithParamInterface<length_case> {};

// The buffer sits at the front of a larger array filled with '#'. With length 20 the form may
// write bytes 0 to 20, and bytes 21 to 39 have to stay '#'.
TEST_P(form_length_test, fields_of_other_lengths_stay_in_their_buffers) {
    const length_case& c = GetParam();
    SCOPED_TRACE(c.length);
    char storage[40];
    std::memset(storage, '#', sizeof storage);
    size_t start_length = std::strlen(c.start);
    // A start text that is too long is cut here, by the test: "toolongtext" with length 5 goes in
    // as "toolo" and a NUL, so the form is given a terminated buffer.
    if (start_length < static_cast<size_t>(c.length)) {
        std::strcpy(storage, c.start);
    } else {
        std::memcpy(storage, c.start, c.length);
        storage[c.length] = '\0';
    }
    form = wn_frmopn(2);
    ASSERT_EQ(wn_gtext(1, form, 0, wn, 0, 0, "Long: ", 0x20, '.', c.length, storage, "", ""), 1);
    // One Enter leaves the only field and the other accepts.
    EXPECT_EQ(run(keys_of({c.keys, enter, enter})), 1);
    EXPECT_EQ(std::string(storage, c.length), c.stored);
    EXPECT_EQ(storage[c.length], '\0');
    for (size_t i = c.length + 1; i < sizeof storage; ++i)
        EXPECT_EQ(storage[i], '#') << "byte " << i << " written";
    EXPECT_EQ(keys.beeps, c.beeps);
}

INSTANTIATE_TEST_SUITE_P(lengths, form_length_test, ::testing::ValuesIn(length_cases), length_name);

TEST_F(form_test, an_accept_line_that_cannot_open_accepts) {
    define_fields();
    // Set after SetUp has opened the fixture's window, so the failure is met by the accept line.
    // Three Enters leave the three fields and no fourth key is read, yet the result is 1.
    wn_fail_open(0);
    EXPECT_EQ(run(keys_of({typed("a"), enter, enter, enter})), 1);
    EXPECT_EQ(keys.remaining(), 0u);
    expect_stored(0, "a           ");
}

// Field 1 is skipped on purpose. The run takes the gap for the end of the form, so one Enter in
// field 0 leads to the accept line and field 2 is neither drawn nor edited.
TEST_F(form_test, the_form_ends_at_the_first_undefined_field) {
    form = wn_frmopn(4);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(wn_gtext(1, form, 0, wn, 0, prompt_col, prompts[0], 0x20, '_', 12, buffers[0], "", ""), 1);
    ASSERT_EQ(wn_gtext(1, form, 2, wn, 2, prompt_col, prompts[2], 0x20, '_', 12, buffers[2], "", ""), 1);
    run_until_waiting(enter);
    expect_accept_line_shown();
    EXPECT_EQ(text_at(screen_row_of(2), field_screen_col(2), 12), std::string(12, ' ')) << "never drawn";
}

class form_help_test : public form_test {
protected:
    void define_with_help() {
        form = wn_frmopn(2);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(
            wn_gtext(1, form, 0, wn, 0, prompt_col, prompts[0], 0x20, '_', 12, buffers[0], "Type a name", ""), 1);
    }
};

TEST_F(form_help_test, help_message_shows_on_f1) {
    define_with_help();
    run_until_waiting(f1);
    // The message has 11 characters, so columns 0 to 10 are highlighted and column 11 is not. It
    // uses the same row as the accept line.
    EXPECT_EQ(text_at(24, 0, 12), "Type a name ");
    EXPECT_EQ(attr_at(24, 10), 0x70);
    EXPECT_EQ(attr_at(24, 11), blank_attribute);
}

// The key that takes the help away is not typed into the field.
TEST_F(form_help_test, the_key_that_takes_the_help_away_is_not_typed) {
    define_with_help();
    // F1 shows the help, z only removes it and x is the first character stored. The two Enters
    // leave the field and accept.
    EXPECT_EQ(run(keys_of({f1, typed("z"), typed("x"), enter, enter})), 1);
    expect_accept_line_gone();
    expect_stored(0, "x           ");
}

// Mode 2 of wn_gtext runs the field during the call and returns its result. Enter and Up both give
// 1, so the result doesn't say in which direction the field was left.
const struct at_once_case {
    key_list keys;
    int result;
} at_once_cases[] = {
    {keys_of({typed("ab"), enter}), 1},
    {keys_of({typed("ab"), up}), 1},
    {keys_of({typed("ab"), esc}), -2},
};

std::string at_once_name(const ::testing::TestParamInfo<at_once_case>& info) {
    return test_name_of_keys(info.param.keys);
}

void PrintTo(const at_once_case& c, std::ostream* out) {
    *out << test_name_of_keys(c.keys);
}

class form_at_once_test : public form_test, public ::testing::WithParamInterface<at_once_case> {};

TEST_P(form_at_once_test, a_field_run_at_once) {
    const at_once_case& c = GetParam();
    std::strcpy(buffers[1], "zzz");
    // Field 0 is left undefined: a field run at once doesn't depend on the ones before it.
    form = wn_frmopn(3);
    ASSERT_NE(form, nullptr);
    script(c.keys);
    EXPECT_EQ(wn_gtext(2, form, 1, wn, 1, prompt_col, prompts[1], 0x20, '_', 12, buffers[1], "", ""),
              c.result);
    EXPECT_EQ(keys.remaining(), 0u);
    // "ab" replaces the first two of "zzz" and the third stays.
    expect_stored(1, "abz         ");
    EXPECT_EQ(text_at(screen_row_of(1), win_col + 1 + prompt_col, 16), "Bb: abz_________");
    expect_accept_line_gone();
}

INSTANTIATE_TEST_SUITE_P(keys, form_at_once_test, ::testing::ValuesIn(at_once_cases), at_once_name);

// Each case spoils one argument of an otherwise valid call, so a 0 can be put down to that
// argument. With three records, fields 0 and 1 can be defined, 2 is the reserved last record and 3
// is outside the form.
TEST_F(form_test, fields_that_cannot_be_defined) {
    form = wn_frmopn(3);
    ASSERT_NE(form, nullptr);
    char* b = buffers[0];
    const struct {
        const char* what;
        int mode;
        WIFORM form;
        int field;
        WINDOWPTR wn;
        int row, col;
        int length;
        char* buffer;
    } cases[] = {
        {"unknown mode", 3, form, 0, wn, 0, 0, 12, b},
        {"no form", 1, nullptr, 0, wn, 0, 0, 12, b},
        {"negative field number", 1, form, -1, wn, 0, 0, 12, b},
        {"the form's last record", 1, form, 2, wn, 0, 0, 12, b},
        {"past the form's room", 1, form, 3, wn, 0, 0, 12, b},
        {"no window", 1, form, 0, nullptr, 0, 0, 12, b},
        {"no buffer", 1, form, 0, wn, 0, 0, 12, nullptr},
        {"no length", 1, form, 0, wn, 0, 0, 0, b},
        {"row below the window", 1, form, 0, wn, win_height, 0, 12, b},
        {"row above the window", 1, form, 0, wn, -1, 0, 12, b},
        {"past the right edge", 1, form, 0, wn, 0, win_width - 12 - 2, 12, b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wn_gtext(c.mode, c.form, c.field, c.wn, c.row, c.col, "P: ", 0x20, '_', c.length, c.buffer, "",
                           ""),
                  0);
    }
    // Nothing was defined: the form has nothing to run and reads no key.
    EXPECT_EQ(run({}), 1);
    // The widest field that fits.
    EXPECT_EQ(wn_gtext(1, form, 0, wn, 0, win_width - 12 - 3, "P: ", 0x20, '_', 12, b, "", ""), 1);
    // A null form gives the same result as Esc, so callers see it as abandoned.
    EXPECT_EQ(wn_frmget(nullptr), -2);
}

TEST_F(form_test, creating_and_freeing_forms) {
    EXPECT_EQ(wn_frmopn(0), nullptr);
    EXPECT_EQ(wn_frmopn(-1), nullptr);
    // Arms a single failure, used up by the next creation. Passing false disarms it, as the second
    // pair of calls below shows.
    wn_frmopn_fail_next();
    EXPECT_EQ(wn_frmopn(9), nullptr);
    form = wn_frmopn(9);
    EXPECT_NE(form, nullptr) << "only one creation fails";
    wn_frmopn_fail_next();
    wn_frmopn_fail_next(false);
    WIFORM other = wn_frmopn(1);
    EXPECT_NE(other, nullptr);
    // Closed here because TearDown frees only the form held by the fixture.
    EXPECT_EQ(wn_frmcls(other), 1);
    EXPECT_EQ(wn_frmcls(nullptr), 0);
}

// Mode 1 strips the end, 2 the start and 3 both; modes 0 and 4 leave the text alone. Only blanks
// go, not tabs, and blanks between words stay. The last case is a field as the form stores it, 12
// characters wide, brought back to "*.zip".
TEST(wn_sdelspc_test, strips_blanks_in_place) {
    const struct {
        const char* text;
        int mode;
        const char* result;
    } cases[] = {
        {"  ab  ", 1, "  ab"},  {"  ab  ", 2, "ab  "}, {"  ab  ", 3, "ab"},   {"a b", 3, "a b"},
        {"  a b ", 3, "a b"},    {"    ", 1, ""},      {"    ", 2, ""},       {"    ", 3, ""},
        {"", 3, ""},             {"\tx\t", 3, "\tx\t"}, {"  ab  ", 0, "  ab  "}, {"  ab  ", 4, "  ab  "},
        {"*.zip       ", 3, "*.zip"},
    };
    for (const auto& c : cases) {
        char text[16];
        std::memset(text, '#', sizeof text);
        std::strcpy(text, c.text);
        // The result has to be the pointer passed in, so leading blanks are removed by moving the
        // text forward in its buffer and not by returning a later address.
        EXPECT_EQ(wn_sdelspc(text, c.mode), text);
        EXPECT_STREQ(text, c.result) << "\"" << c.text << "\" mode " << c.mode;
    }
    EXPECT_EQ(wn_sdelspc(nullptr, 3), nullptr);
}

}  // namespace

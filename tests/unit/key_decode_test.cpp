/*
 * Plays bytes as a terminal sends them into the key decoder and compares what lands in the key
 * queue with the DOS bytes expected, where an extended key is a 0 followed by its scan code. A
 * case is a list of steps, reads or quiet spells, that decode feeds to a fresh decoder and queue.
 * The parameterized tests play the cases of the own table as they stand and then one byte per
 * read. The tests after them give the decoder a terminal's described sequences, and check what is
 * pending, what a reset keeps and how the queue wraps.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/key_decode.h"

namespace {

// One read of the terminal, or the input going quiet (the reader's wait for
// the rest of a sequence ran out).
struct step {
    std::string bytes;
    bool quiet = false;
    // The constructors are implicit so that a case can list texts and quiet side by side. A char
    // pointer ends at its first NUL, so a NUL byte has to come as a std::string, as in
    // ctrl_at_is_extended.
    step(const char* text) : bytes(text) {}
    step(std::string text) : bytes(std::move(text)) {}
    // The argument only selects this constructor and its value is not read. A literal does not end
    // up here, because const char* is a better match for it than bool.
    step(bool) : quiet(true) {}
};
// Defined ahead of the tables, which copy it while they are initialized: within one file that
// happens in the order of definition.
const step quiet{true};

struct decode_case {
    const char* name;
    std::vector<step> steps;
    // What the queue must hold after the last step. An empty list is an expectation too: the input
    // was dropped, or it is still waiting as in esc_waits_for_quiet.
    std::vector<int> dos;
    // Alt with a character: a terminal sends Esc and the character in one
    // write, and only so are they Alt.
    bool one_read = false;
};

std::vector<int> take_all(key_queue* queue) {
    std::vector<int> bytes;
    // An empty queue pops as -1. The test is for >= 0 because 0 is a real byte, the first half of
    // each extended key.
    for (int byte = key_queue_pop(queue); byte >= 0; byte = key_queue_pop(queue))
        bytes.push_back(byte);
    return bytes;
}

void feed_text(key_decoder* decoder, const std::string& text, key_queue* out) {
    // The length goes beside the pointer, so a NUL within the text arrives as a byte instead of
    // ending it. Read as unsigned char, a byte such as C3 is 195 and not negative.
    key_feed(decoder, reinterpret_cast<const unsigned char*>(text.data()),
             static_cast<int>(text.size()), out);
}

std::vector<int> decode(const std::vector<step>& steps, bool byte_by_byte,
                        const key_sequence_table* table = nullptr) {
    // A new decoder and queue for each call, so nothing begun in one case can reach the next.
    key_decoder decoder{};
    // With the default null table, the own sequences alone decide.
    key_decoder_use_table(&decoder, table);
    key_queue out{};
    for (const auto& s : steps) {
        if (s.quiet) {
            // Quiet settles what is waiting: a lone Esc becomes 27, \x1b[ becomes Alt with the
            // bracket, 0 1A, and a half sequence such as \x1b[1;5 is dropped.
            key_flush_pending(&decoder, &out);
        } else if (byte_by_byte) {
            // Each call counts as a read of its own, so \x1bq fed this way gives 27 and q, where a
            // single read gives 0 10.
            for (char ch : s.bytes)
                feed_text(&decoder, std::string(1, ch), &out);
        } else {
            feed_text(&decoder, s.bytes, &out);
        }
    }
    // No quiet is added at the end, so bytes that still wait do not show in the result. A case
    // that wants them settled has to end with a quiet step.
    return take_all(&out);
}

// Makes both sides of a comparison hex text, so that a failure prints readable bytes: {0, 0x48}
// becomes "00 48 ".
std::string show(const std::vector<int>& bytes) {
    std::string text;
    // Two digits, a space and the closing NUL take four of these, as the values are single bytes.
    char hex[8];
    for (int byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        text += hex;
    }
    return text;
}

// A hex escape takes in every hex digit that follows it. Where the next character is one, the text
// is therefore split into two literals: "\x1b" "a" is Esc and a, while unsplit it would be a
// single escape of three digits.
const decode_case cases[] = {
    // Bytes that are keys as they stand.
    {"letter", {"a"}, {'a'}},
    {"digit", {"4"}, {'4'}},
    {"ctrl_c_is_a_key", {"\x03"}, {3}},
    {"enter", {"\r"}, {13}},
    {"backspace_delete_byte", {"\x7f"}, {8}},
    {"backspace_ctrl_h", {"\x08"}, {8}},
    {"tab", {"\t"}, {9}},
    {"ctrl_j", {"\n"}, {10}},
    {"ctrl_at_is_extended", {std::string(1, '\0')}, {0, 0x03}},
    {"several_keys_in_one_read", {"ab\x1b[Ac"}, {'a', 'b', 0, 0x48, 'c'}},

    // Esc against Alt and sequences.
    {"lone_esc_then_quiet", {"\x1b", quiet}, {27}},
    {"esc_waits_for_quiet", {"\x1b"}, {}},
    {"esc_twice", {"\x1b\x1b", quiet}, {27, 27}},
    {"esc_then_enter", {"\x1b\r"}, {27, 13}},
    {"esc_then_up", {"\x1b\x1b[A"}, {27, 0, 0x48}},
    {"alt_q", {"\x1bq"}, {0, 0x10}, true},
    {"alt_shift_q", {"\x1bQ"}, {0, 0x10}, true},
    {"alt_a", {"\x1b" "a"}, {0, 0x1E}, true},
    {"alt_l", {"\x1bl"}, {0, 0x26}, true},
    {"alt_z", {"\x1bz"}, {0, 0x2C}, true},
    {"alt_n", {"\x1bn"}, {0, 0x31}, true},
    {"alt_m", {"\x1bm"}, {0, 0x32}, true},
    {"alt_1", {"\x1b" "1"}, {0, 0x78}, true},
    {"alt_9", {"\x1b" "9"}, {0, 0x80}, true},
    {"alt_0", {"\x1b" "0"}, {0, 0x81}, true},
    {"alt_o_is_a_bare_ss3", {"\x1bO", quiet}, {0, 0x18}},
    {"alt_bracket_is_a_bare_csi", {"\x1b[", quiet}, {0, 0x1A}},
    {"alt_with_punctuation_without_code", {"\x1b!x"}, {'x'}, true},

    // Cursor and editing keys.
    {"csi_up", {"\x1b[A"}, {0, 0x48}},
    {"csi_down", {"\x1b[B"}, {0, 0x50}},
    {"csi_right", {"\x1b[C"}, {0, 0x4D}},
    {"csi_left", {"\x1b[D"}, {0, 0x4B}},
    {"csi_home", {"\x1b[H"}, {0, 0x47}},
    {"csi_end", {"\x1b[F"}, {0, 0x4F}},
    {"ss3_up", {"\x1bOA"}, {0, 0x48}},
    {"ss3_down", {"\x1bOB"}, {0, 0x50}},
    {"ss3_right", {"\x1bOC"}, {0, 0x4D}},
    {"ss3_left", {"\x1bOD"}, {0, 0x4B}},
    {"ss3_home", {"\x1bOH"}, {0, 0x47}},
    {"ss3_end", {"\x1bOF"}, {0, 0x4F}},
    {"vt220_home", {"\x1b[1~"}, {0, 0x47}},
    {"rxvt_home", {"\x1b[7~"}, {0, 0x47}},
    {"vt220_end", {"\x1b[4~"}, {0, 0x4F}},
    {"rxvt_end", {"\x1b[8~"}, {0, 0x4F}},
    {"insert", {"\x1b[2~"}, {0, 0x52}},
    {"delete", {"\x1b[3~"}, {0, 0x53}},
    {"page_up", {"\x1b[5~"}, {0, 0x49}},
    {"page_down", {"\x1b[6~"}, {0, 0x51}},
    {"shift_tab", {"\x1b[Z"}, {0, 0x0F}},

    // Function keys.
    {"f1_ss3", {"\x1bOP"}, {0, 0x3B}},
    {"f2_ss3", {"\x1bOQ"}, {0, 0x3C}},
    {"f3_ss3", {"\x1bOR"}, {0, 0x3D}},
    {"f4_ss3", {"\x1bOS"}, {0, 0x3E}},
    {"f1_vt220", {"\x1b[11~"}, {0, 0x3B}},
    {"f4_vt220", {"\x1b[14~"}, {0, 0x3E}},
    {"f5", {"\x1b[15~"}, {0, 0x3F}},
    {"f6", {"\x1b[17~"}, {0, 0x40}},
    {"f8", {"\x1b[19~"}, {0, 0x42}},
    {"f10", {"\x1b[21~"}, {0, 0x44}},
    {"f11", {"\x1b[23~"}, {0, 0x85}},
    {"f12", {"\x1b[24~"}, {0, 0x86}},
    {"f1_linux", {"\x1b[[A"}, {0, 0x3B}},
    {"f3_linux", {"\x1b[[C"}, {0, 0x3D}},
    {"f5_linux", {"\x1b[[E"}, {0, 0x3F}},

    // Modified keys: Ctrl+Left and Ctrl+Right have codes, the rest their key's.
    {"ctrl_left", {"\x1b[1;5D"}, {0, 0x73}},
    {"ctrl_right", {"\x1b[1;5C"}, {0, 0x74}},
    {"ctrl_shift_left", {"\x1b[1;6D"}, {0, 0x73}},
    {"ctrl_left_old_xterm", {"\x1b[5D"}, {0, 0x73}},
    {"ctrl_left_rxvt", {"\x1bOd"}, {0, 0x73}},
    {"ctrl_right_rxvt", {"\x1bOc"}, {0, 0x74}},
    {"ctrl_up_rxvt", {"\x1bOa"}, {0, 0x48}},
    {"shift_left", {"\x1b[1;2D"}, {0, 0x4B}},
    {"alt_left", {"\x1b[1;3D"}, {0, 0x4B}},
    {"shift_up_rxvt", {"\x1b[a"}, {0, 0x48}},
    {"ctrl_up", {"\x1b[1;5A"}, {0, 0x48}},
    {"ctrl_delete", {"\x1b[3;5~"}, {0, 0x53}},
    {"ctrl_insert_rxvt", {"\x1b[2^"}, {0, 0x52}},
    {"shift_delete_rxvt", {"\x1b[3$"}, {0, 0x53}},
    {"shift_f1", {"\x1b[1;2P"}, {0, 0x3B}},
    {"shift_f1_old", {"\x1bO2P"}, {0, 0x3B}},
    {"ctrl_f5", {"\x1b[15;5~"}, {0, 0x3F}},
    {"ctrl_home", {"\x1b[1;5H"}, {0, 0x47}},

    // The keypad of a terminal left in application mode.
    {"keypad_enter", {"\x1bOM"}, {13}},
    {"keypad_0", {"\x1bOp"}, {'0'}},
    {"keypad_9", {"\x1bOy"}, {'9'}},
    {"keypad_minus", {"\x1bOm"}, {'-'}},

    // Sequences that are no key are dropped whole, and what follows counts.
    {"unknown_number", {"\x1b[99~a"}, {'a'}},
    {"bracketed_paste_mark", {"\x1b[200~x\x1b[201~"}, {'x'}},
    {"device_attributes", {"\x1b[?1;2cb"}, {'b'}},
    {"keypad_5", {"\x1b[E"}, {}},
    {"sgr_mouse", {"\x1b[<0;12;5M"}, {}},
    {"intermediate_byte", {"\x1b[1 qz"}, {'z'}},
    {"unknown_ss3", {"\x1bOZ5"}, {'5'}},
    {"unknown_linux", {"\x1b[[Zy"}, {'y'}},
    {"overlong_sequence",
     {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1A", "k"}, {'k'}},
    {"sequence_cut_by_a_control", {"\x1b[1\r"}, {13}},
    {"sequence_cut_by_esc", {"\x1b[1\x1b[B"}, {0, 0x50}},
    {"sequence_cut_by_quiet", {"\x1b[1;5", quiet, "q"}, {'q'}},

    // Sequences split over reads.
    {"esc_then_rest_of_up", {"\x1b", "[A"}, {0, 0x48}},
    {"csi_in_three_reads", {"\x1b[", "1;5", "D"}, {0, 0x73}},
    {"ss3_split", {"\x1bO", "P"}, {0, 0x3B}},
    {"linux_split", {"\x1b[", "[", "B"}, {0, 0x3C}},
    {"esc_and_quiet_before_the_rest", {"\x1b", quiet, "[A"}, {27, '[', 'A'}},
    {"esc_then_1_in_a_later_read", {"\x1b", "1"}, {27, '1'}},
    {"esc_then_q_in_a_later_read", {"\x1b", "q"}, {27, 'q'}},
    {"esc_then_csi_in_a_later_read", {"\x1b", "\x1b[B"}, {27, 0, 0x50}},
    {"utf8_split", {"\xc3", "\xa9"}, {0x82}},

    // UTF-8 input of what code page 437 has; the rest is dropped.
    {"e_acute", {"\xc3\xa9"}, {0x82}},
    {"c_cedilla", {"\xc3\x87"}, {0x80}},
    {"n_tilde", {"\xc3\xb1"}, {0xA4}},
    {"sharp_s", {"\xc3\x9f"}, {0xE1}},
    {"pound", {"\xc2\xa3"}, {0x9C}},
    {"light_shade", {"\xe2\x96\x91"}, {0xB0}},
    {"double_corner", {"\xe2\x95\x94"}, {0xC9}},
    {"euro_not_in_437", {"\xe2\x82\xac"}, {}},
    {"emoji", {"\xf0\x9f\x98\x80x"}, {'x'}},
    {"arrow_glyph_is_not_esc", {"\xe2\x86\x90"}, {}},
    {"smiley_glyph_is_not_ctrl_a", {"\xe2\x98\xba"}, {}},
    {"overlong_two_bytes", {"\xc0\x81"}, {}},
    {"overlong_three_bytes", {"\xe0\x80\x81"}, {}},
    {"stray_continuation", {"\xa9" "a"}, {'a'}},
    {"truncated_character", {"\xc3" "a"}, {'a'}},
    {"truncated_at_quiet", {"\xc3", quiet}, {}},
    {"text_around_character", {"a\xc3\xa9" "b"}, {'a', 0x82, 'b'}},
    {"esc_then_character", {"\x1b\xc3\xa9"}, {27, 0x82}},
};

// GoogleTest finds this through the argument's type and prints the case's name for a parameter,
// where it would otherwise dump the bytes of the object.
void PrintTo(const decode_case& c, std::ostream* os) {
    *os << c.name;
}

class key_decode_table : public testing::TestWithParam<decode_case> {};

TEST_P(key_decode_table, gives_the_dos_bytes) {
    const decode_case& c = GetParam();
    EXPECT_EQ(show(decode(c.steps, false)), show(c.dos));
}

// However the terminal's writes were cut into reads, the keys are the same;
// only Alt, cut after its Esc, is the Esc key and then the character's.
TEST_P(key_decode_table, gives_the_same_bytes_one_byte_per_read) {
    const decode_case& c = GetParam();
    if (!c.one_read) {
        // Only the texts are cut up. Quiet steps stay where they are, so a lone Esc is still
        // settled at the same point.
        EXPECT_EQ(show(decode(c.steps, true)), show(c.dos));
        return;
    }
    // A one_read case must be a single step that starts with Esc, because only the first step is
    // used here and its first byte is removed as the Esc.
    std::vector<int> esc_and_rest = {27};
    // The rest is decoded as if it had been sent alone. For \x1b!x that gives ! and x, so 27, !
    // and x are expected, although one read of the same bytes gives just x.
    for (int byte : decode({c.steps[0].bytes.substr(1)}, false))
        esc_and_rest.push_back(byte);
    EXPECT_EQ(show(decode(c.steps, true)), show(esc_and_rest));
}

INSTANTIATE_TEST_SUITE_P(keys, key_decode_table, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<decode_case>& info) {
                             // These become parts of test names, so a case's name may hold only
                             // letters, digits and underscores and must not occur twice.
                             return std::string(info.param.name);
                         });

// A terminal's description, as the key reader builds it from terminfo:
// vt100's F10 is a sequence that the own table reads as the keypad's 8,
// and the sun terminal's F1 is one the own table does not know.
key_sequence_table described_terminal() {
    key_sequence_table table{};
    key_table_add(&table, "\x1bOx", 0x44);
    key_table_add(&table, "\x1b[224z", 0x3B);
    // The own table gives the same scan code for this one, but it is still stored and counted.
    key_table_add(&table, "\x1b[A", 0x48);
    key_table_add(&table, "\x7f", 0x0E);   // one byte: left to the own decoder
    key_table_add(&table, "\x1b", 0x01);   // a lone Esc is never a sequence
    key_table_add(&table, "\x1b[1234567890123456~", 0x85);  // too long to hold
    return table;
}

// These are played only as their steps stand, so one_read stays unset even for the Alt case.
// \x1b[22~ agrees with the described \x1b[224z for four bytes and parts from it at the ~. The own
// decoder must then get the whole sequence and drop it, with no 22~ coming out as typed
// characters.
const decode_case described_cases[] = {
    {"its_f10_before_the_own_keypad_8", {"\x1bOx"}, {0, 0x44}},
    {"a_sequence_only_it_knows", {"\x1b[224z"}, {0, 0x3B}},
    {"split_over_reads", {"\x1b[2", "24", "z"}, {0, 0x3B}},
    {"its_own_up", {"\x1b[A"}, {0, 0x48}},
    {"the_own_table_for_the_rest", {"\x1b[2~\x1bOy\x1b[1;5D"}, {0, 0x52, '9', 0, 0x73}},
    {"a_prefix_that_turns_into_another_key", {"\x1b[22~"}, {}},
    {"one_byte_keys_as_before", {"\x7f"}, {8}},
    {"lone_esc_at_quiet", {"\x1b", quiet}, {27}},
    {"prefix_cut_by_quiet", {"\x1bO", quiet, "x"}, {0, 0x18, 'x'}},
    {"esc_twice", {"\x1b\x1b", quiet}, {27, 27}},
    {"esc_before_its_sequence", {"\x1b\x1bOx"}, {27, 0, 0x44}},
    {"esc_cuts_an_own_sequence", {"\x1b[1;\x1b[224z"}, {0, 0x3B}},
    {"alt_in_one_read", {"\x1bn"}, {0, 0x31}},
    {"esc_then_a_key_in_a_later_read", {"\x1b", "n"}, {27, 'n'}},
    {"too_long_left_to_the_own_table", {"\x1b[1234567890123456~"}, {}},
};

TEST(key_decoder, takes_the_terminals_described_sequences_first) {
    key_sequence_table table = described_terminal();
    // Of the six sequences offered three are kept. The single byte, the lone Esc and the overlong
    // one are turned away when they are added.
    EXPECT_EQ(table.count, 3);
    for (const auto& c : described_cases) {
        SCOPED_TRACE(c.name);
        // The described table adds to the own one and does not replace it: \x1bOx turns from 8
        // into F10, while \x1bOy stays 9.
        EXPECT_EQ(show(decode(c.steps, false, &table)), show(c.dos));
    }
}

TEST(key_decoder, described_keys_name_every_key_the_menus_and_form_use) {
    const struct {
        // Names as terminfo has them: kcuu1, kcud1, kcub1 and kcuf1 are the arrows up, down, left
        // and right, kdch1 is delete, kich1 insert and kcbt back tab.
        const char* capability;
        int scan;
    } wanted[] = {{"kf1", 0x3B}, {"kf10", 0x44}, {"kf12", 0x86}, {"khome", 0x47},
                  {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B}, {"kcuf1", 0x4D},
                  {"kend", 0x4F}, {"kdch1", 0x53}, {"kich1", 0x52}, {"kcbt", 0x0F}};
    for (const auto& w : wanted) {
        // No wanted scan code is -1, so a capability absent from the list fails the check below.
        int found = -1;
        for (int i = 0; i < described_key_count; ++i)
            if (std::string(described_keys[i].capability) == w.capability)
                found = described_keys[i].scan;
        EXPECT_EQ(found, w.scan) << w.capability;
    }
}

TEST(key_decoder, holds_a_begun_sequence_until_it_is_complete) {
    key_decoder decoder{};
    key_queue out{};
    feed_text(&decoder, "\x1b[1;", &out);
    // The decoder keeps the begun bytes between feeds, and a reader can ask here whether it has to
    // wait for more.
    EXPECT_TRUE(key_pending(&decoder));
    EXPECT_EQ(out.count, 0);
    // Joined with the part held back this is \x1b[1;5C, Ctrl+Right, and it comes out as one key.
    feed_text(&decoder, "5C", &out);
    EXPECT_FALSE(key_pending(&decoder));
    EXPECT_EQ(show(take_all(&out)), show({0, 0x74}));
}

TEST(key_decoder, reset_forgets_a_begun_sequence_and_keeps_the_table) {
    key_sequence_table table = described_terminal();
    key_decoder decoder{};
    key_decoder_use_table(&decoder, &table);
    key_queue out{};
    feed_text(&decoder, "\x1b[", &out);
    key_decoder_reset(&decoder);
    EXPECT_FALSE(key_pending(&decoder));
    // If the reset had left \x1b[ in place, this letter would complete the up arrow and give 0 48.
    feed_text(&decoder, "A", &out);
    EXPECT_EQ(show(take_all(&out)), show({'A'}));
    // The start of the described \x1b[224z, so the reset is also tried on a sequence begun from
    // that table.
    feed_text(&decoder, "\x1b[22", &out);
    EXPECT_TRUE(key_pending(&decoder));
    key_decoder_reset(&decoder);
    // The own table reads this as the keypad's 8. Getting F10 shows that the decoder still uses
    // the described table after two resets.
    feed_text(&decoder, "\x1bOx", &out);
    EXPECT_EQ(show(take_all(&out)), show({0, 0x44}));
}

TEST(key_queue, keeps_order_across_the_wrap_and_drops_what_does_not_fit) {
    key_queue queue{};
    // Filling and draining moves the queue's positions close to the end of its buffer, so that the
    // next fill has to run past it.
    for (int i = 0; i < key_queue_size - 10; ++i)
        key_queue_push(&queue, 1);
    for (int i = 0; i < key_queue_size - 10; ++i)
        key_queue_pop(&queue);
    // Five more than the queue holds. The late ones are dropped and the oldest stay, so reading
    // starts again at 0.
    for (int i = 0; i < key_queue_size + 5; ++i)
        key_queue_push(&queue, static_cast<unsigned char>(i));
    EXPECT_EQ(queue.count, key_queue_size);
    // The values were cut to a byte when pushed, so the expected one starts over after 255.
    for (int i = 0; i < key_queue_size; ++i)
        ASSERT_EQ(key_queue_pop(&queue), i % 256) << "at " << i;
    EXPECT_EQ(key_queue_pop(&queue), -1);
}

}  // namespace

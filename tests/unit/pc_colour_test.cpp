#include <gtest/gtest.h>

#include "platform/terminal/pc_colour.h"
#include "support/case_names.h"

namespace {

// curses: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
TEST(pc_colour, pc_colours_in_curses_numbers) {
    const int curses_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int pc = 0; pc < 8; ++pc)
        EXPECT_EQ(curses_colour_of_pc(pc), curses_of[pc]) << "PC colour " << pc;
}

struct attribute_case {
    unsigned char attr;
    int foreground;
    int background;
    bool bright;
};

// Every attribute the program draws in, and blink being ignored.
const attribute_case attribute_cases[] = {
    {0x17, 7, 4, false},  // light grey on blue
    {0x34, 1, 6, false},  // red on cyan
    {0x4F, 7, 1, true},   // bright white on red
    {0x40, 0, 1, false},  // black on red
    {0x30, 0, 6, false},  // black on cyan
    {0x70, 0, 7, false},  // black on light grey
    {0x60, 0, 3, false},  // black on brown
    {0x20, 0, 2, false},  // black on green
    {0x07, 7, 0, false},  // light grey on black
    {0x9E, 3, 4, true},   // blinking yellow on blue
};

TEST(pc_colour, attributes_in_curses_colours) {
    for (const auto& c : attribute_cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        attribute_colours colours = pc_attribute_colours(c.attr);
        EXPECT_EQ(colours.foreground, c.foreground);
        EXPECT_EQ(colours.background, c.background);
        EXPECT_EQ(colours.bright, c.bright);
    }
}

// Drawing an attribute through its pair gives back its colours, with the
// bright foreground as colour + 8 or as bold; pairs stay within the range
// the terminal must have (64 pairs for 8 colours, 128 for 16).
void expect_pairs_show_every_attribute(int foregrounds) {
    for (int attr = 0; attr < 256; ++attr) {
        SCOPED_TRACE(attr);
        attribute_colours colours = pc_attribute_colours(static_cast<unsigned char>(attr));
        cell_look look = pc_cell_look(static_cast<unsigned char>(attr), foregrounds);
        int foreground = -1;
        int background = -1;
        ASSERT_TRUE(colour_pair_colours(look.pair, foregrounds, &foreground, &background));
        EXPECT_LT(look.pair, 8 * foregrounds);
        EXPECT_EQ(background, colours.background);
        bool black_on_black = colours.background == 0 && colours.foreground == 0;
        EXPECT_EQ(look.blank, black_on_black && !colours.bright);
        if (look.blank)
            continue;
        if (black_on_black && foregrounds == 8) {
            EXPECT_EQ(foreground, 7);  // dark grey stands in as light grey
            continue;
        }
        bool bright_colour = foregrounds == 16 && colours.bright;
        EXPECT_EQ(foreground, colours.foreground + (bright_colour ? 8 : 0));
        EXPECT_EQ(look.bold, colours.bright && foregrounds == 8);
    }
}

TEST(pc_colour, eight_colour_terminals_show_every_attribute) {
    expect_pairs_show_every_attribute(8);
}

TEST(pc_colour, sixteen_colour_terminals_show_every_attribute) {
    expect_pairs_show_every_attribute(16);
}

TEST(pc_colour, pair_zero_and_pairs_past_the_range_are_not_set_up) {
    int foreground = 0;
    int background = 0;
    EXPECT_FALSE(colour_pair_colours(0, 8, &foreground, &background));
    EXPECT_FALSE(colour_pair_colours(64, 8, &foreground, &background));
    EXPECT_TRUE(colour_pair_colours(127, 16, &foreground, &background));
    EXPECT_FALSE(colour_pair_colours(128, 16, &foreground, &background));
}

// Without colours, the pairs of attributes that the screens set side by
// side or one window over another must still look different.
struct distinction {
    unsigned char first;
    unsigned char second;
    const char* where;
};

const distinction distinctions[] = {
    {0x30, 0x70, "options window: the highlighted ON or OFF, and a key letter, against the rest"},
    {0x20, 0x40, "file specs form: a field against the window"},
    {0x70, 0x17, "options window over the main menu"},
    {0x60, 0x17, "options window's border over the main menu"},
    {0x60, 0x70, "options window: its border against its text"},
    {0x40, 0x17, "file specs form, Drive Spec or Floppy Request over the blue windows"},
    {0x30, 0x17, "their border over the blue windows"},
    {0x30, 0x40, "their border against their text"},
    {0x34, 0x17, "main menu: its border against its text"},
    {0x4F, 0x17, "copy window: its border against its text"},
    {0x4F, 0x07, "copy window's border over the cleared screen"},
    {0x70, 0x34, "the accept line over the main menu's bottom border"},
};

bool looks_alike(const mono_look& a, const mono_look& b) {
    return a.bold == b.bold && a.underline == b.underline && a.reverse == b.reverse;
}

TEST(pc_mono_look, every_distinction_of_colour_stays_visible) {
    for (const auto& d : distinctions)
        EXPECT_FALSE(looks_alike(pc_mono_look(d.first), pc_mono_look(d.second))) << d.where;
}

// What each attribute the screens use is drawn with on a terminal without
// colours, as the terminal gets it.
struct mono_case {
    const char* where;
    unsigned char attr;
    attr_t attrs;
};

const mono_case mono_cases[] = {
    {"the cleared screen", 0x07, A_NORMAL},
    {"the main menu and the copy window", 0x17, A_NORMAL},
    {"the file specs form's fields", 0x20, A_UNDERLINE},
    {"the highlighted ON or OFF and the borders of the red windows", 0x30, A_BOLD},
    {"the main menu's border", 0x34, A_BOLD},
    {"the file specs form, Drive Spec and Floppy Request", 0x40, A_REVERSE},
    {"the copy window's border", 0x4F, A_REVERSE | A_BOLD},
    {"a magenta background", 0x50, A_REVERSE | A_UNDERLINE},
    {"the options window's border", 0x60, A_REVERSE | A_BOLD},
    {"the options window and the accept line", 0x70, A_REVERSE},
    {"a bright foreground on blue", 0x1F, A_BOLD},
    {"blink, not shown", 0x97, A_NORMAL},
};

void PrintTo(const mono_case& c, std::ostream* out) {
    *out << c.where;
}

class pc_mono_attributes_test : public ::testing::TestWithParam<mono_case> {};

TEST_P(pc_mono_attributes_test, each_background_has_its_attributes) {
    const mono_case& c = GetParam();
    EXPECT_EQ(pc_mono_attributes(c.attr), c.attrs) << c.where;
}

INSTANTIATE_TEST_SUITE_P(looks, pc_mono_attributes_test, ::testing::ValuesIn(mono_cases),
                         [](const ::testing::TestParamInfo<mono_case>& info) {
                             return test_name_of(info.param.where);
                         });

TEST(pc_mono_look, a_bright_foreground_is_bold_and_blink_is_not_shown) {
    EXPECT_TRUE(pc_mono_look(0x1F).bold);
    EXPECT_FALSE(pc_mono_look(0x17).bold);
    EXPECT_TRUE(looks_alike(pc_mono_look(0x97), pc_mono_look(0x17)));
    EXPECT_TRUE(looks_alike(pc_mono_look(0x07), mono_look{false, false, false}));
}

}  // namespace

/*
 * Two tables drive the parsing of image names such as disk%02d.img: one of texts that must parse,
 * with the paths they give for the numbers 1 and 12, the other of texts that must be refused. A
 * text goes through parse_image_pattern into a pattern and, once accepted, through
 * image_pattern_path for each of the two numbers. A doubled percent sign stands for a single one.
 */
#include <gtest/gtest.h>

#include "platform/drives/image_pattern.h"

namespace {

TEST(image_pattern, number_fields_make_the_image_names) {
    const struct {
        const char* text;
        bool has_field;
        const char* first;
        // Two digits show that a width is a least width and cuts nothing: d%1d%% gives d12% here.
        const char* twelfth;
    } cases[] = {
        {"floppies/disk%02d.img", true, "floppies/disk01.img", "floppies/disk12.img"},
        {"disk%d.img", true, "disk1.img", "disk12.img"},
        {"disk%3d.img", true, "disk  1.img", "disk 12.img"},
        {"disk%03d", true, "disk001", "disk012"},
        {"%d", true, "1", "12"},
        {"disk%0d.img", true, "disk1.img", "disk12.img"},
        {"100%%/disk%02d.img", true, "100%/disk01.img", "100%/disk12.img"},
        {"d%1d%%", true, "d1%", "d12%"},
        {"disk.img", false, "disk.img", "disk.img"},
        {"50%%.img", false, "50%.img", "50%.img"},
        {"/dev/fd0", false, "/dev/fd0", "/dev/fd0"},
    };
    for (const auto& c : cases) {
        image_pattern pattern;
        std::string error;
        // A refusal ends the test at once, since the checks below read the pattern that parsing
        // fills.
        ASSERT_TRUE(parse_image_pattern(c.text, &pattern, &error)) << c.text << ": " << error;
        EXPECT_EQ(pattern.has_field, c.has_field) << c.text;
        EXPECT_EQ(image_pattern_path(pattern, 1), c.first) << c.text;
        EXPECT_EQ(image_pattern_path(pattern, 12), c.twelfth) << c.text;
    }
}

TEST(image_pattern, other_percent_signs_are_refused_with_a_reason) {
    const struct {
        // In %02d%%%d the middle pair is a plain percent sign, which leaves the last %d as a
        // second field.
        const char* text;
        // A part of the message, looked up with find, so the words around it are free to change.
        const char* reason;
    } cases[] = {
        {"disk%s.img", "neither a number field"},
        {"disk%x.img", "neither a number field"},
        {"disk%-2d.img", "neither a number field"},
        {"disk%ld.img", "neither a number field"},
        {"disk%5", "neither a number field"},
        {"disk%", "neither a number field"},
        {"%n", "neither a number field"},
        {"%d/disk%d.img", "more than one number field"},
        {"%02d%%%d", "more than one number field"},
        {"disk%10d.img", "wider than 9 digits"},
        {"disk%0123456789d", "wider than 9 digits"},
    };
    for (const auto& c : cases) {
        image_pattern pattern;
        std::string error;
        EXPECT_FALSE(parse_image_pattern(c.text, &pattern, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
        EXPECT_NE(error.find(c.text), std::string::npos) << "the message names the setting";
    }
}

}  // namespace

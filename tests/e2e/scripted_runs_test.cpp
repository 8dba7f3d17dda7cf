// What a script gets from VELMORA, end to end: the plan as tab-separated
// lines (--plan --tsv) that the catalogue of the run then bears out, line
// for line.
#include <map>
#include <regex>
#include <sstream>

#include "e2e/faults_support.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using mtools_support::run_tool;
using mtools_support::tool_result;

constexpr int run_timeout_ms = 60000;

// --- tab-separated lines, as the plan and the catalogue write them ------------------

typedef std::map<std::string, std::string> record;  // column name to its field, unescaped

// A field back to its text: \t, \n, \\ and \xNN as the writers escape them.
std::string unescaped(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 >= field.size()) {
            text += field[i];
            continue;
        }
        char next = field[++i];
        if (next == 't')
            text += '\t';
        else if (next == 'n')
            text += '\n';
        else if (next == 'x' && i + 2 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            text += next;
    }
    return text;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The lines after `skip` head lines, the next one naming the columns;
// every line must have as many fields as it names.
::testing::AssertionResult read_records(const std::string& text, size_t skip,
                                        std::vector<std::string>* columns,
                                        std::vector<record>* records) {
    std::istringstream in(text);
    std::string line;
    for (size_t i = 0; i < skip; ++i)
        std::getline(in, line);
    if (!std::getline(in, line))
        return ::testing::AssertionFailure() << "no head line in:\n" << text;
    *columns = fields_of(line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields = fields_of(line);
        if (fields.size() != columns->size())
            return ::testing::AssertionFailure() << fields.size() << " fields, not "
                                                 << columns->size() << ": " << line;
        record r;
        for (size_t i = 0; i < fields.size(); ++i)
            r[(*columns)[i]] = unescaped(fields[i]);
        records->push_back(r);
    }
    return ::testing::AssertionSuccess();
}

// The clusters fsck.fat finds in use on an image: "2 files, 2364/2847 clusters".
long clusters_in_use(const fs::path& image) {
    tool_result fsck = run_tool({"fsck.fat", "-n", image.string()});
    std::smatch found;
    std::regex figures("(\\d+) files?, (\\d+)/(\\d+) clusters");
    EXPECT_TRUE(std::regex_search(fsck.output, found, figures)) << fsck.output << fsck.errors;
    return found.empty() ? -1 : std::stol(found[2]);
}

// --- the plan as a program reads it -------------------------------------------------

// Two files that never share a 1.44 MB diskette, long names beside them,
// labels on, and a file no diskette holds: every row of the plan is the
// catalogue's row of that file after the run, and the clusters the rows
// give each diskette are those its image uses.
TEST(e2e_scripted, the_tab_separated_plan_is_what_the_catalogue_of_the_run_then_lists) {
    if (!mtools_support::mtools_installed() ||
        mtools_support::on_search_path("fsck.fat") == "fsck.fat")
        GTEST_SKIP() << "mtools or dosfstools is not installed";
    fault_run run;
    write_file(run.at("velmora.def"), "DRIVE a TRACK on VOLUME games\n");
    run.add_source("ONE.ZIP", large);
    run.add_source("two.zip", large);
    run.add_source("doom-shareware-1.9.zip", medium);
    run.add_source("doom-shareware-2.0.zip", 3000);
    run.add_source("Commander Keen 1.zip", 5000);
    write_file(run.at("bad:name.zip"), "x");

    program_options options = run.options;
    options.arguments = {"--plan", "--tsv", "--label"};
    captured_run plan;
    ASSERT_TRUE(run_captured(options, &plan, run_timeout_ms));
    EXPECT_EQ(plan.result.status, 3) << "a file is left out\n" << plan.err;
    EXPECT_NE(plan.err.find("bad:name.zip"), std::string::npos) << plan.err;
    std::vector<std::string> columns;
    std::vector<record> planned;
    ASSERT_TRUE(read_records(plan.out, 0, &columns, &planned));
    EXPECT_EQ(columns, (std::vector<std::string>{"diskette", "label", "path", "name", "alias",
                                                 "size", "clusters", "entries"}));
    ASSERT_EQ(planned.size(), 5u) << plan.out;

    run.options.arguments = {"--skip-menu", "--label"};
    ASSERT_TRUE(run_to_the_end(&run, 2, 3));
    std::vector<std::string> catalogue_columns;
    std::vector<record> listed;
    ASSERT_TRUE(read_records(read_file(run.at("velmora.cat")), 1, &catalogue_columns, &listed));
    ASSERT_EQ(listed.size(), planned.size()) << read_file(run.at("velmora.cat"));

    std::map<std::string, long> clusters_of_diskette;
    for (const auto& row : planned) {
        SCOPED_TRACE(row.at("path"));
        const record* found = nullptr;
        for (const auto& line : listed)
            if (line.at("path") == row.at("path"))
                found = &line;
        ASSERT_NE(found, nullptr) << "the catalogue does not list it";
        for (const char* column : {"diskette", "label", "name", "alias", "size"})
            EXPECT_EQ(row.at(column), found->at(column)) << column;
        clusters_of_diskette[found->at("target")] += std::stol(row.at("clusters"));
    }
    // One root entry for an 8.3 name, one more per 13 characters of a long one.
    for (const auto& row : planned) {
        if (row.at("path") == "ONE.ZIP" || row.at("path") == "doom-shareware-1.9.zip") {
            EXPECT_EQ(row.at("entries"), row.at("path") == "ONE.ZIP" ? "1" : "3");
        }
    }
    ASSERT_EQ(clusters_of_diskette.size(), 2u);
    for (const auto& [image, clusters] : clusters_of_diskette)
        EXPECT_EQ(clusters, clusters_in_use(run.at(image))) << image;
}

}  // namespace

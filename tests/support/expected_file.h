// Whole screens and printed outputs pinned by files under tests/expected/:
// a test compares what was drawn or printed with its file and, on a
// difference, shows the rows or lines that differ. With
// VELMORA_WRITE_EXPECTED=1 in the environment the test writes the file
// instead, so that an intended change is reviewed as a diff of the files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string expected_file_path(const std::string& name) {
    return std::string(VELMORA_SOURCE_DIR) + "/tests/expected/" + name;
}

inline bool writing_expected_files() {
    const char* value = std::getenv("VELMORA_WRITE_EXPECTED");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A row's cells as code points, so that a marker stands under the cell that
// differs whatever the UTF-8 lengths of the cells before it.
inline std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size();) {
        size_t length = 1;
        while (i + length < row.size() && (static_cast<unsigned char>(row[i + length]) & 0xC0) == 0x80)
            ++length;
        cells.push_back(row.substr(i, length));
        i += length;
    }
    return cells;
}

inline std::string markers_under(const std::string& expected, const std::string& actual) {
    std::vector<std::string> want = cells_of(expected);
    std::vector<std::string> got = cells_of(actual);
    std::string marks;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i)
        marks += i < want.size() && i < got.size() && want[i] == got[i] ? ' ' : '^';
    while (!marks.empty() && marks.back() == ' ')
        marks.pop_back();
    return marks;
}

// Screens: both files have the same rows, so each row that differs is shown
// by its name ("text 18", "attr 18") with a marker under each cell.
inline std::string row_diff(const std::vector<std::string>& want, const std::vector<std::string>& got,
                            int rows_per_layer) {
    std::string diff;
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] == got[i])
            continue;
        int layer = static_cast<int>(i) / rows_per_layer;
        int row = static_cast<int>(i) % rows_per_layer;
        diff += std::string(layer == 0 ? "text " : "attr ") + std::to_string(row) + ":\n";
        diff += "  - " + want[i] + "\n  + " + got[i] + "\n    " + markers_under(want[i], got[i]) + "\n";
    }
    return diff;
}

// Printed text: the lines of a longest common subsequence stand as they
// are, the others as removed (-) or added (+), with their line numbers.
inline std::string line_diff(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    size_t n = want.size(), m = got.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = want[i] == got[j] ? common[i + 1][j + 1] + 1
                                             : std::max(common[i + 1][j], common[i][j + 1]);
    std::string diff;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && want[i] == got[j]) {
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            diff += "- " + std::to_string(i + 1) + ": " + want[i] + "\n";
            ++i;
        } else {
            diff += "+ " + std::to_string(j + 1) + ": " + got[j] + "\n";
            ++j;
        }
    }
    return diff;
}

inline std::string read_whole_file(const std::string& path, bool* found) {
    std::ifstream in(path, std::ios::binary);
    *found = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// rows_per_layer: the rows of a screen's layer (its text, then its
// attributes); 0 for printed text, compared line by line.
inline ::testing::AssertionResult matches_expected_file(const std::string& name,
                                                        const std::string& actual,
                                                        int rows_per_layer = 0) {
    std::string path = expected_file_path(name);
    if (writing_expected_files()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        if (!out.flush())
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    bool found = false;
    std::string expected = read_whole_file(path, &found);
    if (!found)
        return ::testing::AssertionFailure()
               << path << " is missing; VELMORA_WRITE_EXPECTED=1 writes it";
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::vector<std::string> want = lines_of(expected);
    std::vector<std::string> got = lines_of(actual);
    std::string diff = rows_per_layer > 0 && want.size() == got.size()
                           ? row_diff(want, got, rows_per_layer)
                           : line_diff(want, got);
    if (diff.empty())
        diff = "the line ends differ\n";
    return ::testing::AssertionFailure()
           << name << " differs from what was expected (- expected, + now):\n"
           << diff << "After an intended change: VELMORA_WRITE_EXPECTED=1 writes the file anew.";
}

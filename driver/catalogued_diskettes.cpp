/*
 * Picks the catalogue lines that still stand, and counts how many of a given list of lines belong
 * to one diskette and name a file found on it.
 */
#include "driver/catalogued_diskettes.h"

#include <algorithm>
#include <set>

#include "platform/dos/long_names.h"

namespace {

// `names` must already be in capitals, since only `name` is folded here.
bool held(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), folded_name(name)) != names.end();
}

// A later "#cleared" line of the line's diskette: D deleted its file there.
bool cleared_since(const catalogue& read, size_t i) {
    const catalogue_line& line = read.lines[i];
    for (const auto& clear : read.clears)
        if (clear.after > i && clear.target == line.target && clear.serial == line.serial)
            return true;
    return false;
}

}  // namespace

std::vector<catalogue_line> lines_in_force(const catalogue& read) {
    std::vector<catalogue_line> in_force;
    std::set<std::string> later_paths;
    // Going backwards, the first line met for a path is its last copy. The path is noted before
    // the clears are looked at, so a cleared last copy still hides the earlier ones, and the path
    // drops out altogether.
    for (size_t i = read.lines.size(); i-- > 0;)
        if (later_paths.insert(read.lines[i].path).second && !cleared_since(read, i))
            in_force.push_back(read.lines[i]);
    std::reverse(in_force.begin(), in_force.end());
    return in_force;
}

int listed_files_held(const std::vector<catalogue_line>& lines, const std::string& target,
                      const std::string& serial, const std::vector<std::string>& names) {
    int count = 0;
    for (const auto& line : lines)
        if (line.target == target && line.serial == serial &&
            (held(names, line.name) || held(names, line.alias)))
            ++count;
    return count;
}

/*
 * Parses the index table of the schemes page into a map by ID and hands out that one map.
 * ReadIndex() splits each row with Cells(); an unreadable page, a malformed row or a repeated ID
 * fails the test that happens to make the first call, and later calls neither read nor check
 * again.
 */
#include "tests/support/SchemeIndex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// `line` must not be empty, or substr(1) throws. Dropping the leading bar makes the ID cells[0],
// and the closing bar adds no cell: "| 0x01 | A | b | c | yes |" gives five.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
        const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

std::map<u32, IndexedScheme> ReadIndex()
{
    std::ifstream page(SCHEMES_PAGE);
    EXPECT_TRUE(page) << "cannot read " << SCHEMES_PAGE;
    std::map<u32, IndexedScheme> index;
    bool inIndex = false;
    for (std::string line; std::getline(page, line);) {
        // A "### " heading does not match, so subsections leave `inIndex` as it is.
        if (line.starts_with("## "))
            inIndex = line == "## Every scheme by ID";
        if (!inIndex || !line.starts_with("| 0x"))
            continue;
        const std::vector<std::string> cells = Cells(line);
        EXPECT_EQ(cells.size(), 5u) << line;
        if (cells.size() != 5)
            continue;
        const u32 id = static_cast<u32>(std::stoul(cells[0], nullptr, 16));
        const bool added = index.emplace(id, IndexedScheme{cells[1], cells[4].starts_with("yes")}).second;
        EXPECT_TRUE(added) << "two rows for " << cells[0];
    }
    return index;
}

} // namespace

const std::map<u32, IndexedScheme>& SchemeIndex()
{
    static const std::map<u32, IndexedScheme> index = ReadIndex();
    return index;
}

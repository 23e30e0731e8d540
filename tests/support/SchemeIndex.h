#pragma once

#include "platform/Types.h"

#include <map>
#include <string>

/// One row of the index of schemes in docs/schemes.md.
struct IndexedScheme {
    std::string name;
    /// The streaming column begins with "yes".
    bool streams;
};

/// The rows of that index, by ID, as the page has them. A row that appears twice fails the test that reads it.
const std::map<u32, IndexedScheme>& SchemeIndex();

// What an edit left of a text: the runs of bytes that the text before and the text after share,
// in order, as a shortest edit of their lines keeps them and, between the lines kept, a shortest
// edit of the bytes (Myers' difference algorithm, in linear space). A box that shows a text
// otherwise than it is stored tells by them which of the shown pieces the person left where they
// were.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// before[before, before + length) == after[after, after + length).
struct SharedRun {
    std::size_t before;
    std::size_t after;
    std::size_t length;

    bool operator==(const SharedRun&) const = default;
};

// The runs, in order of both texts, each as long as it goes: two runs never touch in both texts.
// The work is bounded by `workBound` steps of about a comparison each, so an edit of a megabyte
// costs a fraction of a second at most: a part of the texts that would take more counts as
// replaced, none of it shared.
std::vector<SharedRun> SharedRuns(std::string_view before, std::string_view after,
                                  std::size_t workBound);

// How Boost serialization reads and writes one merge variable: its value, its HTML flag and,
// from class version 1 on, its literal flag.
#pragma once

#include "datalayer/MergeVariables.h"

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

BOOST_CLASS_VERSION(CPMVariable, 1)

namespace boost::serialization {

template <typename Archive>
void serialize(Archive& archive, CPMVariable& variable, unsigned int version)
{
    archive& make_nvp("value", variable.value);
    archive& make_nvp("html", variable.html);
    if (version >= 1)
        archive& make_nvp("literal", variable.literal);
}

} // namespace boost::serialization

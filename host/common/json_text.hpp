#pragma once
// What every JSON reader checks of a text before it parses it. JSON text never holds a raw NUL
// byte (inside a string it is written \u0000), yet the parser takes one for the end of the input
// and ignores whatever follows it: `{"files":[]}`, a NUL and more text read as an empty list,
// although only white space may follow a value.
#include <string_view>

#include "common/result.hpp"

namespace tw {

// Fails with "parse error at byte N: a NUL byte, which JSON text never holds" (N counted from 1)
// at the first NUL byte.
Status refuse_nul_bytes(std::string_view text);

}  // namespace tw

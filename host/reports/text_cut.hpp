#pragma once
// Cutting report texts without splitting a character. Positions are UTF-8 bytes; a character is
// one code point.
#include <cstddef>
#include <string>
#include <string_view>

namespace tw::reports {

std::size_t char_count(std::string_view text);

// The first n characters; shorter texts are unchanged.
std::string first_chars(std::string_view text, std::size_t n);

// At most n bytes from the start, the cut moved back to a character boundary.
std::string head_cut(std::string_view text, std::size_t n);

// At most n bytes from the end, the cut moved forward to a character boundary.
std::string keep_tail(std::string_view text, std::size_t n);

// Boundary moves for a byte position inside the text.
std::size_t boundary_at_or_after(std::string_view text, std::size_t pos);
std::size_t boundary_at_or_before(std::string_view text, std::size_t pos);

// Up to the first line feed, without a carriage return right before it.
std::string_view first_line(std::string_view text);

// Trimmed of Unicode white space at both ends.
std::string trimmed(std::string_view text);

}  // namespace tw::reports

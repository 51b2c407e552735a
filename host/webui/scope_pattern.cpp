/*
 * Matches whole addresses against wildcard patterns and escapes literal text for use in them. A
 * pattern is first cut into tokens, which a loop with two indexes then walks beside the address,
 * so brackets are already resolved when matching starts. Escaping writes the same bracket form
 * that the tokenizer reads back as a literal.
 */
#include "webui/scope_pattern.hpp"

#include <vector>

namespace tw {
namespace {

enum class TokenKind { Literal, AnyRun, AnyOne };
struct Token {
    TokenKind kind;
    char c = 0;
};

std::vector<Token> tokenize(std::string_view pattern) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*') {
            tokens.push_back({TokenKind::AnyRun});
        } else if (c == '?') {
            tokens.push_back({TokenKind::AnyOne});
        } else if (c == '[' && i + 2 < pattern.size() && pattern[i + 2] == ']') {
            // A "[" without a "]" two places on stays an ordinary character, so no pattern is
            // rejected as malformed.
            tokens.push_back({TokenKind::Literal, pattern[i + 1]});
            i += 2;
        } else {
            tokens.push_back({TokenKind::Literal, c});
        }
    }
    return tokens;
}

}  // namespace

bool scope_pattern_matches(std::string_view pattern, std::string_view address) {
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    const std::vector<Token> tokens = tokenize(pattern);
    std::size_t t = 0, a = 0;
    std::size_t star_t = std::string_view::npos, star_a = 0;
    while (a < address.size()) {
        if (t < tokens.size() && tokens[t].kind == TokenKind::AnyRun) {
            star_t = t++;
            star_a = a;
        } else if (t < tokens.size() &&
                   (tokens[t].kind == TokenKind::AnyOne || tokens[t].c == address[a])) {
            ++t;
            ++a;
        } else if (star_t != std::string_view::npos) {
            // Lets the latest star take one more character and retries after it: "a*bc" on "abbc"
            // fails at the second b, restarts there and matches.
            t = star_t + 1;
            a = ++star_a;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == TokenKind::AnyRun) {
        ++t;
    }
    return t == tokens.size();
}

std::string escape_scope_literal(std::string_view literal) {
    std::string out;
    for (char c : literal) {
        if (c == '*' || c == '?' || c == '[' || c == ']') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tw

/*
 * Rewrites text through a fixed list of RE2 rules and then one more built from the user's name,
 * each rule scanning the output of the one before. redact_text first makes the text valid UTF-8;
 * replace_all then walks it for each rule, with find_match giving the next match and its groups
 * and the rule's replacer giving the text put in its place. redact_json applies this to the
 * strings of a JSON tree and masks by key name through is_secret_key, which uses the same key
 * patterns as the rules. The fixed patterns are compiled once, on first use, and then shared.
 */
#include "reports/redaction.hpp"

#include <functional>
#include <memory>
#include <vector>

#include <re2/re2.h>

#include "common/utf8.hpp"
#include "reports/text_cut.hpp"

namespace tw::reports {
namespace {

// RE2's \s and \b only know ASCII. Unicode white space is written out as a class, and a word
// boundary before a word character is "the text starts here, or the character before is not a
// word character" (letters, marks, decimal and letter numbers, connector punctuation, joiners
// and the alphabetic symbols).
#define TW_WS \
    R"(\x{09}-\x{0D} \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})"
// Bare class contents without brackets, so that make_rule can negate them and word_char can use
// them as they stand.
#define TW_WORD \
    R"(\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D}\x{24B6}-\x{24E9}\x{1F130}-\x{1F149}\x{1F150}-\x{1F169}\x{1F170}-\x{1F189})"

// RE2 prefers the earlier alternative: a closed quoted text with escapes, then an unclosed quote
// up to the end of the line, then a bare run. The bare run stops at "&", so token=abc&x=1 loses
// only abc, and it cannot start with "<", so a marker left by an earlier rule is not matched
// again.
#define TW_SECRET_VALUE \
    R"(("(?:[^"\\\r\n]|\\.)*"|'(?:[^'\\\r\n]|\\.)*'|["'][^\r\n]*|[^)" TW_WS R"(&"',;<>]+))"
// The optional quote is the one that closes a JSON key, as in "token": "abc".
#define TW_SECRET_SEPARATOR R"(("?[)" TW_WS R"(]*[=:][)" TW_WS R"(]*))"
// Prefixes count only when they end in "_" or "-": user_token and api-key match, while monkey does
// not, since nothing separates "mon" from "key".
#define TW_LOWER_SECRET_KEY                                                                                 \
    R"((?:[a-z0-9]+[_-])*(?:access_token|refresh_token|id_token|client_secret|private_key|api_key|apikey|)" \
    R"(password|passphrase|passwd|pwd|secret|token|ticket|key|credentials?|session_?id|session|sessid|otp))"
// Used without (?i), because the capital letter is what marks the last word: accessToken matches
// and monkey does not.
#define TW_CAMEL_SECRET_KEY \
    R"([A-Za-z0-9]*[a-z0-9](?:Token|Ticket|Key|Password|Passphrase|Secret|Credential|Session))"

using Groups = std::vector<re2::StringPiece>;

std::string text_of(const re2::StringPiece& piece) {
    return std::string(piece.data(), piece.size());
}
using Replacer = std::function<std::string(const Groups&)>;

RE2::Options rule_options() {
    RE2::Options options;
    options.set_log_errors(false);
    // 64 MiB, the budget RE2 shares between a compiled pattern and its matching caches.
    options.set_max_mem(64 << 20);
    return options;
}

struct Rule {
    std::unique_ptr<RE2> plain;
    // Only for rules that start at a word boundary: the same pattern after a non-word character.
    std::unique_ptr<RE2> after_non_word;
    // Receives the groups as the plain pattern numbers them, whichever of the two patterns
    // matched.
    Replacer replace;
};

Rule make_rule(std::string_view flags, std::string_view core, bool word_boundary,
               Replacer replace) {
    Rule rule;
    rule.plain = std::make_unique<RE2>(std::string(flags) + std::string(core), rule_options());
    if (word_boundary) {
        // The core gets a group of its own, so the non-word character matched in front of it can
        // be told apart and kept. This moves each group of the core up by one, which find_match
        // undoes.
        rule.after_non_word = std::make_unique<RE2>(
            std::string(flags) + "(?:^|[^" TW_WORD "])(" + std::string(core) + ")", rule_options());
    }
    rule.replace = std::move(replace);
    return rule;
}

const RE2& word_char() {
    static const RE2 re("[" TW_WORD "]", rule_options());
    return re;
}

bool ends_in_word_char(std::string_view text, std::size_t pos) {
    if (pos == 0) {
        return false;
    }
    std::size_t start = pos - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character: for
    // "é", bytes C3 A9, it moves from A9 to C3 and tests both bytes together. This relies on the
    // text being valid UTF-8.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return RE2::FullMatch(re2::StringPiece(text.data() + start, pos - start), word_char());
}

// Key and separator are put back as they were, so "token": "abc" becomes "token": "<redacted>" and
// the JSON around it still parses.
std::string pair_replacement(const Groups& g) {
    return text_of(g[1]) + text_of(g[2]) + mask_secret_value(text_of(g[3]));
}

std::vector<Rule> build_redaction_rules() {
    std::vector<Rule> rules;
    // A separator may be a slash, one backslash or the doubled backslash of escaped text. The
    // folder name may hold spaces and runs to the next character a file name cannot have, so
    // C:\Users\guest\logs becomes %USERPROFILE%\logs.
    rules.push_back(make_rule("(?i)", R"([a-z]:(?:\\\\|\\|/)users(?:\\\\|\\|/)[^\\/\r\n"'<>|:*?]+)",
                              false, [](const Groups&) { return std::string("%USERPROFILE%"); }));
    // Runs before the bearer rule, whose value cannot start with "<", so a web token after
    // "Bearer" ends up as "Bearer <redacted-jwt>".
    rules.push_back(make_rule("", R"(eyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]*)",
                              false, [](const Groups&) { return std::string("<redacted-jwt>"); }));
    rules.push_back(make_rule("(?i)", "bearer[" TW_WS "]+[A-Za-z0-9._~+/=-]+", true,
                              [](const Groups&) { return std::string("Bearer <redacted>"); }));
    // Everything up to the end of the line goes, because a cookie header can hold many pairs:
    // "Set-Cookie: a=1; b=2" becomes "Set-Cookie: <redacted>".
    rules.push_back(make_rule(
        "(?i)", "((?:set-)?cookie[" TW_WS "]*:|(?:proxy-)?authorization[" TW_WS "]*:)[^\\r\\n]*",
        true, [](const Groups& g) { return text_of(g[1]) + " <redacted>"; }));
    rules.push_back(make_rule("(?i)",
                              "(" TW_LOWER_SECRET_KEY ")" TW_SECRET_SEPARATOR TW_SECRET_VALUE, true,
                              pair_replacement));
    rules.push_back(make_rule("", "(" TW_CAMEL_SECRET_KEY ")" TW_SECRET_SEPARATOR TW_SECRET_VALUE,
                              true, pair_replacement));
    // Flags whose value follows after white space, such as "--token abc". A bare value cannot
    // start with "-", so in "--token --verbose" the second flag is not taken for a value. The
    // leading white space is part of group 1 and is written back; that before the value shrinks to
    // one space.
    rules.push_back(make_rule(
        "(?i)",
        "((?:^|[" TW_WS
        "])(?:--?|/)[a-z0-9_-]*(?:token|ticket|password|passphrase|passwd|pwd|secret|key|"
        "credentials?|session|auth))[" TW_WS
        R"(]+("(?:[^"\\\r\n]|\\.)*"|'(?:[^'\\\r\n]|\\.)*'|["'][^\r\n]*|[^)" TW_WS R"("'-][^)" TW_WS
        R"("']*))",
        false,
        [](const Groups& g) { return text_of(g[1]) + " " + mask_secret_value(text_of(g[2])); }));
    return rules;
}

const std::vector<Rule>& redaction_rules() {
    static const std::vector<Rule> rules = build_redaction_rules();
    return rules;
}

// Finds the leftmost match at or after pos; fills the groups of the plain pattern.
bool find_match(const Rule& rule, std::string_view text, std::size_t pos, Groups& groups) {
    const RE2& plain = *rule.plain;
    const int n = plain.NumberOfCapturingGroups() + 1;
    groups.assign(static_cast<std::size_t>(n), {});
    if (!rule.after_non_word) {
        return plain.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(),
                           RE2::UNANCHORED, groups.data(), n);
    }
    // The character before pos belongs to the previous match, so the boundary at pos is tested
    // here; the pattern with its leading non-word character finds every later start.
    if (pos > 0 && !ends_in_word_char(text, pos) &&
        plain.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::ANCHOR_START,
                    groups.data(), n)) {
        return true;
    }
    // One slot more than the plain pattern needs: wide[0] includes the leading non-word character,
    // wide[1] is the core's whole match and wide[2] its first group.
    Groups wide(static_cast<std::size_t>(n + 1));
    if (!rule.after_non_word->Match(re2::StringPiece(text.data(), text.size()), pos, text.size(),
                                    RE2::UNANCHORED, wide.data(), n + 1)) {
        return false;
    }
    // Dropping wide[0] leaves groups[0] without the leading character, so replace_all copies that
    // character to the output as ordinary text.
    for (int i = 0; i < n; ++i) {
        groups[static_cast<std::size_t>(i)] = wide[static_cast<std::size_t>(i + 1)];
    }
    return true;
}

std::string replace_all(const Rule& rule, std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    Groups groups;
    // The groups point into text, so text must not change during the loop; the result grows in a
    // separate string.
    while (pos <= text.size() && find_match(rule, text, pos, groups)) {
        const std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
        const std::size_t end = start + groups[0].size();
        out.append(text.substr(pos, start - pos));
        out.append(rule.replace(groups));
        if (end == start) {
            // An empty match replaces nothing: keep the next character and move on.
            if (start >= text.size()) {
                break;
            }
            // Moves on by a whole character, so that the next search never starts inside a UTF-8
            // sequence.
            const std::size_t next = boundary_at_or_after(text, start + 1);
            out.append(text.substr(start, next - start));
            pos = next;
            continue;
        }
        pos = end;
    }
    if (pos < text.size()) {
        out.append(text.substr(pos));
    }
    return out;
}

// Gives no rule for a missing or invalid name, or for one shorter than two characters after
// trimming, which would match far too many path parts.
std::unique_ptr<Rule> user_name_rule(const std::optional<std::string>& user_name) {
    if (!user_name || !is_valid_utf8(*user_name)) {
        return nullptr;
    }
    const std::string name = trimmed(*user_name);
    if (char_count(name) < 2) {
        return nullptr;
    }
    // The name is quoted so that its punctuation is literal, and it must fill the rest of a path
    // part: for the name "pat", \pat\log becomes \%USERNAME%\log, while \pattern stays. Both
    // delimiters are captured and written back.
    auto rule = std::make_unique<Rule>(
        make_rule("(?i)", "([\\\\/])" + RE2::QuoteMeta(name) + "([\\\\/\"'" TW_WS "]|$)", false,
                  [](const Groups& g) { return text_of(g[1]) + "%USERNAME%" + text_of(g[2]); }));
    if (!rule->plain->ok()) {
        return nullptr;
    }
    return rule;
}

const RE2& lower_secret_key() {
    static const RE2 re("(?i)" TW_LOWER_SECRET_KEY, rule_options());
    return re;
}

const RE2& camel_secret_key() {
    static const RE2 re(TW_CAMEL_SECRET_KEY, rule_options());
    return re;
}

}  // namespace

std::string mask_secret_value(std::string_view value) {
    // The length test keeps a lone quote from counting as both opening and closing one. A last
    // quote after a backslash is taken as escaped, so that value gets the bare marker, as does an
    // unclosed one.
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front() && value[value.size() - 2] != '\\') {
        const char quote = value.front();
        return std::string(1, quote) + "<redacted>" + std::string(1, quote);
    }
    return "<redacted>";
}

std::string redact_text(std::string_view text, const std::optional<std::string>& user_name) {
    // The patterns and the stepping by characters both work on UTF-8, so invalid bytes must be
    // dealt with before the first rule runs.
    std::string current = to_valid_utf8(text);
    for (const Rule& rule : redaction_rules()) {
        current = replace_all(rule, current);
    }
    if (const auto rule = user_name_rule(user_name)) {
        current = replace_all(*rule, current);
    }
    return current;
}

bool is_secret_key(std::string_view key) {
    const re2::StringPiece piece(key.data(), key.size());
    // The whole key has to match: access_token and accessToken are secret, token_count is not.
    return RE2::FullMatch(piece, lower_secret_key()) || RE2::FullMatch(piece, camel_secret_key());
}

void redact_json(nlohmann::json& value, const std::optional<std::string>& user_name) {
    if (value.is_string()) {
        value = redact_text(value.get_ref<const std::string&>(), user_name);
    } else if (value.is_array()) {
        for (auto& item : value) {
            redact_json(item, user_name);
        }
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Numbers are included because a one-time code may be stored as one; {"otp": 1234}
            // becomes {"otp": "<redacted>"}, which turns the member into a string.
            if ((it->is_string() || it->is_number()) && is_secret_key(it.key())) {
                *it = "<redacted>";
            } else {
                redact_json(*it, user_name);
            }
        }
    }
}

}  // namespace tw::reports

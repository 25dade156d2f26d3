/*
 * Treats each UTF-8 byte of the form 10xxxxxx as a continuation and every other byte as the start
 * of a code point, so the cut routines stop only at the start of a sequence. The fill routines
 * build a fresh result in one pass over the template, so inserted values are never scanned again.
 */
#include "diag/text_util.h"

namespace kor {

namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if (!IsContinuation(c)) ++count;
    }
    return count;
}

std::string FirstCodePoints(std::string_view text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuation(text[i])) {
            // Cuts at the start of code point n + 1. For "aé b" with n 2, the cut falls before the
            // blank, and both bytes of é are kept.
            if (count == n) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

std::string LastCodePoints(std::string_view text, std::size_t n) {
    // Without this check, an n of 0 would return the whole text, because the loop only stops when
    // count reaches n.
    if (n == 0) return {};
    std::size_t count = 0;
    for (std::size_t i = text.size(); i > 0; --i) {
        if (!IsContinuation(text[i - 1])) {
            ++count;
            if (count == n) return std::string(text.substr(i - 1));
        }
    }
    return std::string(text);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        result.append(text.substr(pos, hit - pos)).append(to);
        pos = hit + from.size();
    }
    result.append(text.substr(pos));
    return result;
}

std::string TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlank);
    return std::string(text.substr(first, last - first + 1));
}

std::string FillBars(std::string_view text, const std::vector<std::string>& values) {
    std::string result;
    std::size_t next = 0;
    for (char c : text) {
        // Bars beyond the number of values stay as written.
        if (c == '|' && next < values.size()) {
            result.append(values[next++]);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string FillNumbered(std::string_view text, const std::vector<std::string>& values) {
    std::string result;
    std::vector<bool> used(values.size(), false);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a single digit from 1 to 9 counts, and each value is used once. In "%1%1" with one
        // value, the second %1 stays as written.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < values.size() && !used[index]) {
                result.append(values[index]);
                used[index] = true;
                ++i;
                continue;
            }
        }
        result.push_back(text[i]);
    }
    return result;
}

}  // namespace kor

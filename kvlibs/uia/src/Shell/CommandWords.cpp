/*
 * Scans the text once, building the current word in `word` and collecting finished words in a
 * local vector. `words` is assigned only at the very end, so every failure leaves it as it was.
 * `inWord` records that a word has begun even while it is still empty, so '' or "" yields one
 * empty word.
 */
#include "uia/src/Shell/CommandWords.h"

namespace KV::UIA::DETAIL {

bool CommandWords::split(std::string_view text, std::vector<std::string>& words)
{
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        // A blank ends the current word; a run of blanks gives no empty words.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                out.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                return false;
            // A quoted part joins whatever touches it: 'a b'c gives the single word "a bc".
            word.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char d = text[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // Any other backslash is kept as it is: "a\nb" keeps both the backslash and the n.
                if (d == '\\' && i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                    word.push_back(text[i + 1]);
                    i += 2;
                    continue;
                }
                word.push_back(d);
                ++i;
            }
            if (!closed)
                return false;
        } else if (c == '\\') {
            if (i + 1 >= n)
                return false;
            word.push_back(text[i + 1]);
            i += 2;
        } else {
            word.push_back(c);
            ++i;
        }
    }
    if (inWord)
        out.push_back(std::move(word));
    words = std::move(out);
    return true;
}

} // namespace KV::UIA::DETAIL

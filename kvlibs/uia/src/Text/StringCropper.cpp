/*
 * Shortens texts to a pixel width through two caller-supplied measures: widthOf for a text's width
 * and positionOf for how many leading units fit in a pixel offset. Each cropping path returns the
 * text whole when it fits and empty when the ellipsis alone is too wide, and it never splits a
 * surrogate pair. The file-name path swaps a known leading folder for its alias from a map shared
 * by all croppers, then folds folders, then shrinks the name.
 */
#include "uia/src/Text/StringCropper.h"

#include "uia/src/Fonts/Font.h"

#include "gp/src/Files/FileManager.h"
#include "gp/src/Strings/UnicodeConversion.h"

#include <string_view>
#include <vector>

namespace KV::UIA {

// Maps a folder (no trailing slash, except a lone "/") to its alias; being static, addAlias and
// clearAliases change the file-name crop of every cropper.
std::map<GP::String, GP::String> StringCropper::s_mapSymbolicFolders;

namespace {

using View = std::u16string_view;

constexpr GP::WChar kSlash = u'/';
const View kEllipsisText(u"\u2026");


// A prefix of n units that does not end between the halves of a surrogate pair.
std::size_t wholePrefix(View text, std::size_t n)
{
    if (n > text.size())
        return text.size();
    // Backs off one unit when the cut falls between a high and a low surrogate: for "a" plus one
    // pair, n = 2 becomes 1, dropping the whole pair.
    if (n > 0 && n < text.size() && GP::isHighSurrogate(text[n - 1]) && GP::isLowSurrogate(text[n]))
        --n;
    return n;
}

// A suffix start that does not split a surrogate pair (the suffix gets shorter).
std::size_t wholeSuffixStart(View text, std::size_t s)
{
    // Moves one unit right past a split pair, so the suffix loses the whole pair rather than
    // keeping a lone low surrogate.
    if (s > 0 && s < text.size() && GP::isHighSurrogate(text[s - 1]) && GP::isLowSurrogate(text[s]))
        ++s;
    return s;
}

View trimRightSpaces(View text)
{
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

View trimLeftSpaces(View text)
{
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    return text;
}

int measure(const StringCropper::WidthFunction& widthOf, View text)
{
    // An empty text is 0 wide without calling widthOf.
    return text.empty() ? 0 : widthOf(GP::CharSequence<GP::WChar>(text));
}

GP::String joined(std::initializer_list<View> parts)
{
    std::u16string result;
    for (View part : parts)
        result.append(part);
    return GP::String(std::move(result));
}

} // namespace

GP::String StringCropper::cropString(GP::CharSequence<GP::WChar> text, const Font& font, int width)
{
    return cropString(
        text, width, [&font](GP::CharSequence<GP::WChar> t) { return font.getStringWidth(t, -1); },
        [&font](GP::CharSequence<GP::WChar> t, int x) { return font.getCharPos(t, x, true); });
}

GP::String StringCropper::cropString(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                                     const PositionFunction& positionOf)
{
    switch (m_uMode) {
    case kModeAppend:
        return cropStringAppend(text, width, widthOf, positionOf);
    case kModePrepend:
        return cropStringPrepend(text, width, widthOf);
    case kModeShrink:
        return cropStringShrink(text, width, widthOf, positionOf);
    default:
        // Modes 3 to 6 share the file-name crop; kModeNone and any value above kModeShrink fall
        // through to the unchanged copy below.
        if (m_uMode >= kModeFileName && m_uMode <= kModeFileNameLast)
            return cropStringFileName(text, width, widthOf, positionOf);
        return GP::String(text.view());
    }
}

GP::String StringCropper::cropStringAppend(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                                           const PositionFunction& positionOf) const
{
    const View all = text.view();
    if (measure(widthOf, all) <= width)
        return GP::String(all);
    const int ellipsis = measure(widthOf, kEllipsisText);
    if (ellipsis > width)
        return {};
    // The count of units that fit in the room the ellipsis leaves, with a negative answer taken as
    // 0: width 50 and ellipsis 10 ask positionOf about 40 pixels.
    const int fitting = positionOf(text, width - ellipsis);
    const std::size_t n = wholePrefix(all, fitting > 0 ? std::size_t(fitting) : 0);
    // Spaces just before the cut are dropped, so the ellipsis does not follow a gap.
    return joined({trimRightSpaces(all.substr(0, n)), kEllipsisText});
}

GP::String StringCropper::cropStringPrepend(GP::CharSequence<GP::WChar> text, int width,
                                            const WidthFunction& widthOf) const
{
    const View all = text.view();
    if (measure(widthOf, all) <= width)
        return GP::String(all);
    const int ellipsis = measure(widthOf, kEllipsisText);
    if (ellipsis > width)
        return {};
    // The longest suffix that fits beside the ellipsis: suffix widths only shrink as the
    // start moves right, so a binary search finds it.
    std::size_t lo = 1;
    // lo starts at 1 because the whole text is known not to fit, and hi = size, the empty suffix,
    // always fits because the ellipsis alone does, so the loop ends at the smallest start that
    // fits.
    std::size_t hi = all.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (measure(widthOf, all.substr(mid)) + ellipsis <= width)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Moving the start right only shortens the suffix, so it still fits.
    const std::size_t start = wholeSuffixStart(all, lo);
    return joined({kEllipsisText, trimLeftSpaces(all.substr(start))});
}

GP::String StringCropper::cropStringShrink(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                                           const PositionFunction& /*positionOf*/) const
{
    const View all = text.view();
    if (measure(widthOf, all) <= width)
        return GP::String(all);
    const int ellipsis = measure(widthOf, kEllipsisText);
    if (ellipsis > width)
        return {};
    // Keep k units around the ellipsis, the head getting the odd one; the largest k that fits.
    auto parts = [&](std::size_t k) {
        // Example: k = 5 keeps 3 head units and 2 tail units, and either side may lose one more
        // unit to keep a surrogate pair whole.
        const std::size_t head = wholePrefix(all, (k + 1) / 2);
        const std::size_t tail = wholeSuffixStart(all, all.size() - k / 2);
        return std::pair<View, View>(all.substr(0, head), all.substr(tail));
    };
    auto fits = [&](std::size_t k) {
        const auto [head, tail] = parts(k);
        return measure(widthOf, head) + ellipsis + measure(widthOf, tail) <= width;
    };
    std::size_t lo = 0;
    // k = 0, the ellipsis alone, always fits, and size - 1 is the most units that can be kept,
    // since the whole text has been ruled out.
    std::size_t hi = all.size() - 1;
    while (lo < hi) {
        // Rounding mid up lets lo = mid always advance, so the loop ends at the largest k that
        // fits.
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    const auto [head, tail] = parts(lo);
    return joined({head, kEllipsisText, tail});
}

GP::String StringCropper::cropStringFileName(GP::CharSequence<GP::WChar> text, int width, const WidthFunction& widthOf,
                                             const PositionFunction& positionOf)
{
    // The working copy holds the path, later its aliased form, and the views of it taken below
    // point into it.
    m_strFileName = GP::String(text.view());
    if (measure(widthOf, m_strFileName.view()) <= width)
        return m_strFileName;

    // The longest known folder the path starts with becomes its alias.
    const GP::String* folder = nullptr;
    const GP::String* alias = nullptr;
    for (const auto& [known, replacement] : s_mapSymbolicFolders) {
        const View path = m_strFileName.view();
        // A known folder matches only whole components: "/home/u" matches "/home/u" and
        // "/home/u/a" but not "/home/u2", and the longest match wins.
        if (!known.empty() && path.substr(0, known.length()) == known.view() &&
            (path.size() == known.length() || path[known.length()] == kSlash) &&
            (folder == nullptr || known.length() > folder->length())) {
            folder = &known;
            alias = &replacement;
        }
    }
    if (folder != nullptr) {
        // Example: alias "~" for "/home/u" turns "/home/u/doc/a.txt" into "~/doc/a.txt".
        m_strFileName = joined({alias->view(), m_strFileName.view().substr(folder->length())});
        if (measure(widthOf, m_strFileName.view()) <= width)
            return m_strFileName;
    }

    const View path = m_strFileName.view();
    const std::size_t lastSlash = path.rfind(kSlash);
    if (lastSlash == View::npos)
        return cropStringShrink(GP::CharSequence<GP::WChar>(path), width, widthOf, positionOf);
    // Head: everything up to the end of the first non-empty component ("/home", "~").
    std::size_t headEnd = 0;
    while (headEnd < path.size() && path[headEnd] == kSlash)
        ++headEnd;
    while (headEnd < path.size() && path[headEnd] != kSlash)
        ++headEnd;
    const View name = path.substr(lastSlash + 1);
    // Folding needs at least one folder between the head and the name; "/home/x" goes straight to
    // "…/x".
    if (headEnd < lastSlash) {
        const View head = path.substr(0, headEnd);
        // Fold the middle folders into "…" one by one from the left; `cut` is where the
        // part still shown begins.
        std::size_t cut = headEnd + 1;
        while (cut <= lastSlash) {
            // cut never passes lastSlash inside the loop, so find always hits. Example:
            // "~/a/b/c.txt" tries "~/…/b/c.txt", then "~/…/c.txt".
            cut = path.find(kSlash, cut) + 1;
            GP::String candidate = joined({head, u"/", kEllipsisText, u"/", path.substr(cut)});
            if (measure(widthOf, candidate.view()) <= width)
                return candidate;
        }
    }
    // When no form with the head fits, only the name stays after the ellipsis, and failing that
    // the name is shrunk on its own.
    GP::String shortest = joined({kEllipsisText, u"/", name});
    if (measure(widthOf, shortest.view()) <= width)
        return shortest;
    return cropStringShrink(GP::CharSequence<GP::WChar>(name), width, widthOf, positionOf);
}

void StringCropper::initFileNameAliasMap()
{
    GP::FileName home;
    if (!GP::FileManager::getUserHomeDir(home))
        return;
    std::string path = home.getSystemPath();
    // Trailing slashes are stripped while keeping a lone "/", and that root-only result is not
    // added as an alias.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.size() > 1)
        addAlias(GP::StringUTF8(GP::CharSequence<char>(path)), GP::String(u"~"));
}

void StringCropper::addAlias(const GP::String& folder, const GP::String& alias)
{
    GP::String key = folder;
    // The key loses trailing slashes, but a lone "/" stays; an empty folder is ignored, and a
    // folder added again replaces its alias.
    while (key.length() > 1 && key[key.length() - 1] == kSlash)
        key.removeLast(1);
    if (!key.empty())
        s_mapSymbolicFolders[key] = alias;
}

void StringCropper::clearAliases()
{
    s_mapSymbolicFolders.clear();
}

} // namespace KV::UIA

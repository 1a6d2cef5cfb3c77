#pragma once
// A set of style rules filled from style sheet text: a string, or a stream such as an
// opened resource file. A text that does not parse adds nothing: the sheet keeps its old
// rules when appending and is left empty otherwise, and the first error stays available
// for the caller to report.
//
// Parsed rules are compiled into, per property name, a list ordered by falling
// specificity (equal weights in insertion order), so the first candidate that applies to
// a widget is the answer. Per widget and property name the candidates whose class, style,
// id and ancestry fit are kept in a cache; a lookup then only tests attributes and states.
// The cache key borrows the caller's name, so a lookup by literal name allocates nothing.
//
// s_pBasicStyleSheet is the built-in look, used until a named style sheet replaces it.

#include "gp/src/Strings/CharSequence.h"
#include "gp/src/Threads/CriticalSection.h"
#include "swl/src/Style/Property.h"
#include "swl/src/Style/Selector.h"
#include "swl/src/Style/StyleParser.h"

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace KV::GP {
class Stream;
}

namespace KV::SWL {

class StyleResourceResolver;
class Widget;

// One compiled rule for one property name.
struct StyleRuleEntry
{
    Selector selector;
    Property property;
};

class StyleSheet
{
public:
    static const char* const s_pBasicStyleSheet;

    using tRuleEntry = StyleRuleEntry;
    using tCandidates = std::vector<const tRuleEntry*>;

    // An owned string or a borrowed 0-terminated one; compared by content either way.
    class tFastString
    {
    public:
        explicit tFastString(const char* borrowed) noexcept : m_pBorrowed(borrowed), m_nLength(std::strlen(borrowed)) {}
        explicit tFastString(std::string owned) : m_owned(std::move(owned)) {}
        std::string_view view() const noexcept
        {
            return m_pBorrowed != nullptr ? std::string_view(m_pBorrowed, m_nLength) : std::string_view(m_owned);
        }
        friend bool operator<(const tFastString& a, const tFastString& b) noexcept { return a.view() < b.view(); }

    private:
        std::string m_owned;
        const char* m_pBorrowed = nullptr;
        std::size_t m_nLength = 0;
    };

    StyleSheet();
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;
    // Takes the rules, the resolver and the last diagnostics of other (left empty). The
    // candidate caches of both are dropped: they point into rule lists that moved.
    StyleSheet(StyleSheet&& other);
    StyleSheet& operator=(StyleSheet&& other);

    // Fonts and pictures of derived properties come from here; without one, rules that
    // name a font or a picture file produce no such property.
    void setResourceResolver(StyleResourceResolver* resolver) noexcept { m_pResolver = resolver; }
    StyleResourceResolver* getResourceResolver() const noexcept { return m_pResolver; }

    // Parses text (unless append, the old rules go first). True when it parsed.
    bool createDirect(GP::CharSequence<char> text, bool append);
    // The same with the whole content of a stream.
    bool loadStream(GP::Stream& stream, bool append);
    // Appends the rules of a successful parse, in text order: each declaration under
    // each selector, then the derived picture, displacements and font of each rule.
    void addParsedRules(const StyleParser& parser);
    // Adds property under every selector.
    void insertRules(const std::vector<Selector>& selectors, const Property& property);
    void clear();

    // The parsed rules as the text gave them.
    const std::vector<StyleParser::tRule>& getRules() const noexcept { return m_rules; }
    // The first error of the last failed parse; hasError() false after a good one.
    bool hasError() const noexcept { return m_bError; }
    const StyleParser::tDiagnostic& getError() const noexcept { return m_error; }
    const std::vector<StyleParser::tDiagnostic>& getWarnings() const noexcept { return m_warnings; }

    // The candidates for widget and name, in rule order (made on first use).
    const tCandidates& getCache(const Widget& widget, const char* name) const
    {
        if (const tMemo* slot = findMemo(widget, name))
            return *slot->list;
        return makeCache(widget, name).list;
    }
    // The property of the first candidate that applies to the widget now; null if none.
    // Inline, so that for a literal name the length is known and the memo's name compare
    // is a fixed-size compare.
    const Property* findProperty(const Widget& widget, const char* name) const
    {
        if (const tMemo* slot = findMemo(widget, name))
            return slot->fixed != nullptr ? slot->fixed : firstApplying(widget, *slot->list);
        const tMade made = makeCache(widget, name);
        return made.fixed != nullptr ? made.fixed : firstApplying(widget, made.list);
    }
    // Appends every candidate that applies when states are ignored.
    void collectPropertyRules(const Widget& widget, const char* name, std::vector<const tRuleEntry*>& collection) const;
    // Drops widget's candidate lists.
    void eraseFromCache(const Widget* widget) const;
    std::size_t getCachedWidgetCount() const;

    // The sheet that serves widgets in a pane without a sheet of its own; the resource
    // manager sets it (null: every lookup finds nothing).
    static void setDefault(const StyleSheet* sheet) noexcept { s_pDefault = sheet; }
    static const StyleSheet* getDefault() noexcept { return s_pDefault; }
    // Drops widget's candidate lists from every live sheet.
    static void eraseFromAllCaches(const Widget* widget);

private:
    using tRuleMap = std::multimap<std::uint32_t, tRuleEntry, std::greater<>>;
    using tWidgetCache = std::map<tFastString, tCandidates, std::less<>>;

    // A direct-mapped memo in front of the cache, so that a repeated lookup costs one
    // probe and a name compare. A slot is valid only for the generation it was made in;
    // every erase or clear starts a new generation.
    struct tMemo
    {
        const Widget* widget = nullptr;
        std::string_view key; // the cache's own copy of the name
        const tCandidates* list = nullptr;
        // The answer when no state or attribute can change it: the first candidate tests
        // neither, so it always applies and always wins. Null otherwise.
        const Property* fixed = nullptr;
        std::uint32_t generation = 0;
    };
    struct tMade
    {
        const tCandidates& list;
        const Property* fixed;
    };

    bool finish(StyleParser& parser, bool parsed);
    tMade makeCache(const Widget& widget, const char* name) const;
    const tMemo* findMemo(const Widget& widget, const char* name) const noexcept
    {
        const std::string_view wanted(name);
        const tMemo& slot = m_memo[memoIndex(&widget, name)];
        // The lengths agree before the bytes are compared, so neither name is read past
        // its end.
        if (slot.widget == &widget && slot.generation == m_uGeneration.load(std::memory_order_acquire) &&
            slot.key.size() == wanted.size() && std::memcmp(slot.key.data(), wanted.data(), wanted.size()) == 0)
            return &slot;
        return nullptr;
    }
    static const Property* firstApplying(const Widget& widget, const tCandidates& candidates)
    {
        for (const tRuleEntry* entry : candidates) {
            if (entry->selector.doesApplyChanging(widget)) {
                if (!entry->selector.m_bUsed)
                    entry->selector.m_bUsed = true;
                return &entry->property;
            }
        }
        return nullptr;
    }
    void addDerivedProperties(const std::vector<Selector>& selectors, const StyleParser::tRule& rule);
    void clearCache() const;

    StyleResourceResolver* m_pResolver = nullptr;
    std::map<std::string, tRuleMap, std::less<>> m_properties;
    static constexpr std::size_t kMemoSlots = 256;
    static std::size_t memoIndex(const Widget* widget, const char* name) noexcept
    {
        const auto w = reinterpret_cast<std::uintptr_t>(widget);
        const auto n = reinterpret_cast<std::uintptr_t>(name);
        return ((w >> 4) ^ (w >> 12) ^ (n >> 1) ^ (n >> 9)) & (kMemoSlots - 1);
    }
    mutable std::atomic<std::uint32_t> m_uGeneration{1};
    mutable std::array<tMemo, kMemoSlots> m_memo{};

    // The cache is a memo of lookups: const lookups fill it.
    mutable std::unordered_map<const Widget*, tWidgetCache> m_cache;
    mutable GP::CriticalSection m_lock;

    std::vector<StyleParser::tRule> m_rules;
    std::vector<StyleParser::tDiagnostic> m_warnings;
    StyleParser::tDiagnostic m_error;
    bool m_bError = false;

    static const StyleSheet* s_pDefault;
};

// What collectPropertyRules fills.
using PropertyRuleCollection = std::vector<const StyleSheet::tRuleEntry*>;

} // namespace KV::SWL

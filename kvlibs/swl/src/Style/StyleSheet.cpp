/*
 * Fills and serves a style sheet. Text or a stream goes through StyleParser, and finish keeps the
 * diagnostics; on success addParsedRules turns each parsed selector into a Selector and files
 * every declaration and derived property under its name, ordered by specificity. Lookups build
 * per-widget candidate lists under m_lock in makeCache and record them in a memo slot stamped with
 * the current generation. clearCache and eraseFromCache bump that generation so older slots miss.
 * Every constructed sheet registers itself in a process-wide registry, so eraseFromAllCaches can
 * reach each live sheet when a widget goes away.
 */
#include "swl/src/Style/StyleSheet.h"

#include "gp/src/Storage/Stream.h"
#include "swl/src/Style/DerivedProperties.h"
#include "swl/src/Style/PropertyValues.h"
#include "swl/src/Style/StyleResourceResolver.h"
#include "swl/src/Widget/Widget.h"
#include "uia/src/Pictures/PictureProperties.h"

#include <algorithm>
#include <mutex>

namespace KV::SWL {

namespace {

// Every live sheet, so that a widget that changes place or dies leaves no stale cache.
std::mutex& registryMutex()
{
    // Function-local statics are built on first call, whatever the order of static initialization.
    static std::mutex s_mutex;
    return s_mutex;
}

std::vector<StyleSheet*>& registry()
{
    static std::vector<StyleSheet*> s_sheets;
    return s_sheets;
}

} // namespace

// Set through setDefault and cleared by the destructor of the sheet it names.
const StyleSheet* StyleSheet::s_pDefault = nullptr;

const char* const StyleSheet::s_pBasicStyleSheet = "* {\n"
                                                   "    background-color:rgb(192, 192, 192);\n"
                                                   "    background-border-color:rgb(128, 128, 128);\n"
                                                   "    foreground-color:rgb(0, 0, 0);\n"
                                                   "}\n"
                                                   "*:down {\n"
                                                   "    background-color:rgb(176, 176, 176);\n"
                                                   "}\n"
                                                   "*:over {\n"
                                                   "    background-color:rgb(208, 208, 208);\n"
                                                   "}\n"
                                                   "Bar {\n"
                                                   "    background-color:rgb(32, 32, 32);\n"
                                                   "    /*margin:2; spacing:2;*/\n"
                                                   "}\n";

StyleSheet::StyleSheet()
{
    // The lock is ready before the sheet enters the registry, since eraseFromAllCaches may lock it
    // as soon as it is registered.
    m_lock.init();
    const std::lock_guard guard(registryMutex());
    registry().push_back(this);
}

StyleSheet::~StyleSheet()
{
    {
        const std::lock_guard guard(registryMutex());
        auto& sheets = registry();
        // Once this block ends, no eraseFromAllCaches can reach this sheet any more.
        sheets.erase(std::remove(sheets.begin(), sheets.end(), this), sheets.end());
    }
    if (s_pDefault == this)
        s_pDefault = nullptr;
    // The lock is torn down last, after unregistering, so no registry walk can lock it afterwards.
    m_lock.deInit();
}

// Delegating first initializes the lock and registers the new sheet; the move assignment then
// takes other's contents.
StyleSheet::StyleSheet(StyleSheet&& other) : StyleSheet()
{
    *this = std::move(other);
}

StyleSheet& StyleSheet::operator=(StyleSheet&& other)
{
    if (this == &other)
        return *this;
    // Both caches go before the moves: this sheet's candidates point into maps about to be
    // replaced, and other's into maps that move here. The generation bumps also invalidate both
    // memos.
    clearCache();
    other.clearCache();
    // The resolver pointer is copied; other keeps it too.
    m_pResolver = other.m_pResolver;
    m_properties = std::move(other.m_properties);
    // A moved-from container is only valid but unspecified, so clear leaves other empty.
    other.m_properties.clear();
    m_rules = std::move(other.m_rules);
    other.m_rules.clear();
    m_warnings = std::move(other.m_warnings);
    m_error = std::move(other.m_error);
    m_bError = other.m_bError;
    return *this;
}

void StyleSheet::clear()
{
    clearCache();
    m_properties.clear();
    m_rules.clear();
}

void StyleSheet::clearCache() const
{
    GP::CriticalSectionLock lock(m_lock);
    m_cache.clear();
    // Memo slots stamped with an earlier generation now fail findMemo, since they may point into
    // the lists just cleared.
    m_uGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool StyleSheet::createDirect(GP::CharSequence<char> text, bool append)
{
    // Clearing before parsing means a failed parse without append leaves the sheet empty.
    if (!append)
        clear();
    StyleParser parser;
    const auto view = text.view();
    const bool parsed = parser.processBuffer(view.data(), view.data() + view.size());
    return finish(parser, parsed);
}

bool StyleSheet::loadStream(GP::Stream& stream, bool append)
{
    if (!append)
        clear();
    StyleParser parser;
    const bool parsed = parser.processStream(stream);
    return finish(parser, parsed);
}

bool StyleSheet::finish(StyleParser& parser, bool parsed)
{
    m_bError = !parsed;
    // After a success there is no parser error, so a default diagnostic replaces any old one.
    m_error = parser.hasError() ? parser.getError() : StyleParser::tDiagnostic{};
    // Warnings are replaced, not accumulated, even when appending.
    m_warnings = parser.getWarnings();
    if (parsed)
        addParsedRules(parser);
    return parsed;
}

void StyleSheet::addParsedRules(const StyleParser& parser)
{
    // The candidate lists point into the rule lists and would miss the new rules.
    clearCache();
    m_rules.insert(m_rules.end(), parser.getRules().begin(), parser.getRules().end());
    // Reused for every rule and cleared at the start of each.
    std::vector<Selector> selectors;
    for (const StyleParser::tRule& rule : parser.getRules()) {
        selectors.clear();
        for (const auto& parsed : rule.selectors)
            selectors.push_back(Selector::create(parsed));
        for (const Property& p : rule.properties)
            insertRules(selectors, p);
        // Derived properties are inserted after the rule's declarations, so among equal
        // specificity the declared ones come first.
        addDerivedProperties(selectors, rule);
    }
}

void StyleSheet::insertRules(const std::vector<Selector>& selectors, const Property& property)
{
    // The per-name map is created by the first property of that name.
    auto it = m_properties.find(property.getName());
    if (it == m_properties.end())
        it = m_properties.emplace(property.getName(), tRuleMap{}).first;
    // A multimap puts an equal key after the equal ones already there: insertion order
    // among equal weights, which is text order.
    for (const Selector& s : selectors)
        it->second.emplace(s.getSpecifity(), tRuleEntry{s, property});
}

void StyleSheet::addDerivedProperties(const std::vector<Selector>& selectors, const StyleParser::tRule& rule)
{
    for (const Property& p : deriveProperties(rule, m_pResolver))
        insertRules(selectors, p);
}

namespace {

// Neither states nor attribute filters: once class, style, id and ancestry fit, the rule
// applies whatever the widget does.
bool isUnconditional(const Selector& selector) noexcept
{
    // Required states or attribute filters on the subject make the answer depend on what the
    // widget currently does or holds.
    if (selector.m_states.getRequiredCount() != 0 || !selector.m_subject.m_attributes.empty())
        return false;
    // Ancestor steps are checked only for attribute filters.
    for (const Selector::tParentSelector& step : selector.m_ancestors) {
        if (!step.m_class.m_attributes.empty())
            return false;
    }
    return true;
}

} // namespace

StyleSheet::tMade StyleSheet::makeCache(const Widget& widget, const char* name) const
{
    GP::CriticalSectionLock lock(m_lock);
    // operator[] creates an empty per-widget map on the first lookup for this widget.
    tWidgetCache& perWidget = m_cache[&widget];
    // The borrowed key only searches. The key stored on a miss owns a copy, because name need not
    // outlive the call.
    const tFastString key(name);
    auto it = perWidget.find(key);
    if (it == perWidget.end()) {
        tCandidates candidates;
        const auto rules = m_properties.find(std::string_view(name));
        if (rules != m_properties.end()) {
            for (const auto& [weight, entry] : rules->second) {
                // Only the class, style, id and ancestry test runs here; attributes and states are
                // left to lookup time.
                if (entry.selector.doClassIdsApply(widget))
                    candidates.push_back(&entry);
            }
        }
        it = perWidget.emplace(tFastString(std::string(name)), std::move(candidates)).first;
    }
    const tCandidates& list = it->second;
    const Property* fixed = nullptr;
    // Only the front needs checking: the list falls by specificity, so an unconditional front
    // always wins.
    if (!list.empty() && isUnconditional(list.front()->selector)) {
        // Memo hits return it without passing through firstApplying, so it is marked here.
        list.front()->selector.m_bUsed = true;
        fixed = &list.front()->property;
    }
    // Whatever the slot held is overwritten. Its key views the map's owned string, which lives as
    // long as the entry. The relaxed load is enough here because the generation only changes under
    // m_lock, which is held.
    m_memo[memoIndex(&widget, name)] =
        tMemo{&widget, it->first.view(), &list, fixed, m_uGeneration.load(std::memory_order_relaxed)};
    return tMade{list, fixed};
}

void StyleSheet::collectPropertyRules(const Widget& widget, const char* name,
                                      std::vector<const tRuleEntry*>& collection) const
{
    // The candidates already passed the class and ancestry test when they were cached.
    for (const tRuleEntry* entry : getCache(widget, name)) {
        // States are not tested here, only attributes.
        if (entry->selector.doAttributesApply(widget))
            collection.push_back(entry);
    }
}

void StyleSheet::eraseFromCache(const Widget* widget) const
{
    GP::CriticalSectionLock lock(m_lock);
    // The generation moves only when something was actually erased, so memo slots for other
    // widgets stay valid otherwise.
    if (m_cache.erase(widget) != 0)
        m_uGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::size_t StyleSheet::getCachedWidgetCount() const
{
    GP::CriticalSectionLock lock(m_lock);
    return m_cache.size();
}

void StyleSheet::eraseFromAllCaches(const Widget* widget)
{
    // Holding the registry mutex for the whole walk keeps any sheet from being destroyed mid-loop,
    // since the destructor takes the same mutex.
    const std::lock_guard guard(registryMutex());
    for (StyleSheet* sheet : registry())
        sheet->eraseFromCache(widget);
}

} // namespace KV::SWL

#pragma once
// A handle on a picture or font owned by the resource manager.
//
// Widgets and style values may outlive the library: a panel torn down after SWL::Lib::deInit
// still destroys its widgets. A handle never owns what it names, so destroying it touches
// nothing; once the library has freed the resource the handle simply reads as empty.

#include <memory>

namespace KV::SWL {

template <class T>
class ResourceRef
{
public:
    ResourceRef() = default;
    explicit ResourceRef(const std::shared_ptr<const T>& owned) : m_weak(owned) {}

    // The resource, or null when there is none or the library has stopped since. The pointer
    // stays valid until SWL::Lib::deInit (the manager keeps its own reference until then).
    const T* get() const noexcept { return m_weak.lock().get(); }
    explicit operator bool() const noexcept { return !m_weak.expired(); }
    bool isSameAs(const ResourceRef& other) const noexcept
    {
        return !m_weak.owner_before(other.m_weak) && !other.m_weak.owner_before(m_weak);
    }

private:
    std::weak_ptr<const T> m_weak;
};

} // namespace KV::SWL

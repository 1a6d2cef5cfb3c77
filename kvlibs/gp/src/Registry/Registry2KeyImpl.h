#pragma once
// The platform part of a preferences key (linux/Registry2Linux.cpp).

#include "gp/src/Strings/String.h"

#include <string>

namespace KV::GP::DETAIL {

class Registry2KeyImpl
{
public:
    Registry2KeyImpl() = default;
    ~Registry2KeyImpl() { close(); }
    Registry2KeyImpl(const Registry2KeyImpl&) = delete;
    Registry2KeyImpl& operator=(const Registry2KeyImpl&) = delete;

    bool open(const String& domain, unsigned int mode);
    void close();
    bool isOpen() const noexcept { return m_bOpen; }

    bool getValue(const String& key, int& value) const;
    bool setValue(const String& key, int value) const;
    bool removeValue(const String& key) const;
    void flush() const;

private:
    String m_domain;
    std::string m_platformDomain; // the domain in UTF-8; empty when closed
    unsigned int m_uMode = 0;
    unsigned int m_uFallbackScope = 0;
    bool m_bOpen = false;
};

} // namespace KV::GP::DETAIL

#pragma once
// A list of listeners that a model tells of its changes. A listener stays connected while
// its Connection lives, so a view that goes away is never called again; the model may go
// first, which leaves the connection harmless. Listeners may connect or disconnect others
// (or themselves) from inside a call: those connected during a call are first called on the
// next one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace KV::DRV::AudioClient {

template <class... Args>
class Signal
{
    struct tSlots
    {
        std::map<std::uint64_t, std::function<void(Args...)>> slots;
        std::uint64_t next = 1;
    };

public:
    class Connection
    {
    public:
        Connection() = default;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        Connection(Connection&& other) noexcept : m_slots(std::move(other.m_slots)), m_id(other.m_id)
        {
            other.m_id = 0;
        }
        Connection& operator=(Connection&& other) noexcept
        {
            if (this != &other) {
                disconnect();
                m_slots = std::move(other.m_slots);
                m_id = other.m_id;
                other.m_id = 0;
            }
            return *this;
        }
        ~Connection() { disconnect(); }

        void disconnect()
        {
            if (const auto slots = m_slots.lock())
                slots->slots.erase(m_id);
            m_slots.reset();
            m_id = 0;
        }

    private:
        friend class Signal;
        Connection(std::weak_ptr<tSlots> slots, std::uint64_t id) : m_slots(std::move(slots)), m_id(id) {}
        std::weak_ptr<tSlots> m_slots;
        std::uint64_t m_id = 0;
    };

    [[nodiscard]] Connection connect(std::function<void(Args...)> fn)
    {
        const std::uint64_t id = m_slots->next++;
        m_slots->slots.emplace(id, std::move(fn));
        return Connection(m_slots, id);
    }

    void emit(Args... args) const
    {
        // Kept alive across the calls: a listener may destroy the model.
        const std::shared_ptr<tSlots> slots = m_slots;
        std::vector<std::uint64_t> ids;
        ids.reserve(slots->slots.size());
        for (const auto& entry : slots->slots)
            ids.push_back(entry.first);
        for (const std::uint64_t id : ids) {
            const auto it = slots->slots.find(id);
            if (it == slots->slots.end())
                continue;
            // A copy: the listener may disconnect itself while it runs.
            const std::function<void(Args...)> fn = it->second;
            fn(args...);
        }
    }

    bool empty() const noexcept { return m_slots->slots.empty(); }

private:
    std::shared_ptr<tSlots> m_slots = std::make_shared<tSlots>();
};

} // namespace KV::DRV::AudioClient

#pragma once
// Lets a widget call out to a handler and find out afterwards whether it still exists. A
// click handler may delete the very widget that called it, or its parent (which deletes
// the widget with it); the widget must then not touch a single member on the way back.

#include <memory>
#include <utility>

namespace KV::SWL {

class Lifeline
{
public:
    // Tells whether the owner of the lifeline it came from is still alive.
    class tWitness
    {
    public:
        explicit tWitness(std::shared_ptr<const bool> alive) noexcept : m_pAlive(std::move(alive)) {}
        bool alive() const noexcept { return *m_pAlive; }

    private:
        std::shared_ptr<const bool> m_pAlive;
    };

    Lifeline() : m_pAlive(std::make_shared<bool>(true)) {}
    ~Lifeline() { *m_pAlive = false; }
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;

    tWitness watch() const { return tWitness(m_pAlive); }

private:
    std::shared_ptr<bool> m_pAlive;
};

// Calls a copy of signal (the handler may destroy the original together with its owner)
// and answers whether the owner of `life` survived. An empty signal is not called and the
// owner counts as alive.
template <class Signal, class... Args>
bool callSignal(const Lifeline& life, const Signal& signal, Args&&... args)
{
    if (!signal)
        return true;
    const Lifeline::tWitness witness = life.watch();
    const Signal call = signal;
    call(std::forward<Args>(args)...);
    return witness.alive();
}

} // namespace KV::SWL

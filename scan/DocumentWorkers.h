#pragma once

#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

class CQuorvel64Doc;

// The workers of one scan document, whichever front end shows it: its scan cycle, its automation
// engine, a scan window's writer, a form's poller, the loop settings of its script runs. Each is an
// object of its own class, made on first use and kept until the document goes, so that every front end
// (a window, a terminal command, the automation interface, a test) drives the same one and a widget
// only wires itself to it. A feature of any floor keeps its per-document state here under its own
// class; this class knows none of them.
class CDocumentWorkers
{
public:
    explicit CDocumentWorkers(CQuorvel64Doc& doc) : m_doc(doc) {}
    ~CDocumentWorkers() { clear(); }
    CDocumentWorkers(const CDocumentWorkers&) = delete;
    CDocumentWorkers& operator=(const CDocumentWorkers&) = delete;

    // The document's worker of class T, made now when it has none: from the document when T is made
    // from one, default-made otherwise. One of each class.
    template <class T> T& get();
    // The worker of class T when it has been made; null otherwise.
    template <class T> T* find() const;
    int count() const { return static_cast<int>(m_workers.size()); }

    // Ends every worker, the last made first (a worker made while another was being made goes after
    // it). The document calls it first thing when it goes, while all of it is still there.
    void clear();

private:
    struct Holder
    {
        virtual ~Holder() = default;
    };
    template <class T> struct Held final : Holder
    {
        explicit Held(CQuorvel64Doc& doc) requires std::is_constructible_v<T, CQuorvel64Doc&> : worker(doc) {}
        explicit Held(CQuorvel64Doc&) requires(!std::is_constructible_v<T, CQuorvel64Doc&>) : worker() {}
        T worker;
    };
    struct Slot
    {
        std::type_index type;
        std::unique_ptr<Holder> held;
    };

    CQuorvel64Doc& m_doc;
    std::vector<Slot> m_workers; // in the order made
};

template <class T> T* CDocumentWorkers::find() const
{
    for (const Slot& slot : m_workers) {
        if (slot.type == std::type_index(typeid(T)))
            return &static_cast<Held<T>*>(slot.held.get())->worker;
    }
    return nullptr;
}

template <class T> T& CDocumentWorkers::get()
{
    if (T* made = find<T>())
        return *made;
    // Made before it is listed: a worker that takes others while it is made lists them first.
    auto held = std::make_unique<Held<T>>(m_doc);
    T& worker = held->worker;
    m_workers.push_back({std::type_index(typeid(T)), std::move(held)});
    return worker;
}

inline void CDocumentWorkers::clear()
{
    // One at a time from the back: a worker that goes may still look up the ones made before it.
    while (!m_workers.empty()) {
        std::unique_ptr<Holder> last = std::move(m_workers.back().held);
        m_workers.pop_back();
        last.reset();
    }
}

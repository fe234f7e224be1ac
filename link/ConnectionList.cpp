/*
 * Keeps the open connections as owned CConnect objects in the order opened, and routes every
 * request through submitRequest. That method finds the connection by name, refuses a
 * non-transparent duplicate with the overrun code, queues the record, and asks the connection to
 * send only when it is not already busy. Completed records come back through dispatch, which finds
 * their owner by id among the registered owners. Closing always takes a connection out of the
 * vector before shutting it down, so lookups made during the shutdown no longer find it.
 */
#include "link/ConnectionList.h"

#include "link/Connect.h"
#include "link/ModbusMsg.h"
#include "link/RequestOwner.h"

#include <algorithm>

CConnectionList::CConnectionList(CModbusLibrary& library) : m_library(library) {}

CConnectionList::~CConnectionList()
{
    closeAll();
}

CConnect* CConnectionList::add(const CConnectionSettings& settings, MbHandle handle)
{
    // The new connection gets a reference to this list and to the library. Names are not checked
    // for duplicates here, so find and closeByName act on the earliest one opened.
    m_connections.push_back(std::make_unique<CConnect>(*this, m_library, settings, handle));
    return m_connections.back().get();
}

CConnect* CConnectionList::find(const QString& name) const
{
    for (const auto& c : m_connections) {
        if (c->name() == name)
            return c.get();
    }
    return nullptr;
}

CConnect* CConnectionList::findByHandle(MbHandle handle) const
{
    // -1 is what a failed connect returns, so it is refused up front and never matches a
    // connection.
    if (handle == -1)
        return nullptr;
    for (const auto& c : m_connections) {
        if (c->handle() == handle)
            return c.get();
    }
    return nullptr;
}

bool CConnectionList::isOpen(const QString& name) const
{
    const CConnect* c = find(name);
    return c && c->isOpen();
}

void CConnectionList::destroy(std::unique_ptr<CConnect> connection)
{
    // When the connection is not dispatching, the unique_ptr deletes it as this method returns.
    // When it is dispatching, release hands it to deleteLater so the object outlives the
    // completion running on the stack.
    connection->shutdown();
    // Closed from inside one of its own completions: it is still on the call stack.
    if (connection->isDispatching())
        connection.release()->deleteLater();
}

bool CConnectionList::closeByName(const QString& name)
{
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&name](const auto& c) { return c->name() == name; });
    if (it == m_connections.end())
        return false;
    // Moved out and erased before destroy, so the list no longer holds it while it shuts down.
    std::unique_ptr<CConnect> connection = std::move(*it);
    m_connections.erase(it);
    destroy(std::move(connection));
    return true;
}

void CConnectionList::closeAll()
{
    while (!m_connections.empty()) {
        // Taken from the front, so the connections close oldest first.
        std::unique_ptr<CConnect> connection = std::move(m_connections.front());
        m_connections.erase(m_connections.begin());
        destroy(std::move(connection));
    }
}

CConnectionList::Outcome CConnectionList::submitRequest(std::unique_ptr<CModbusMsg>& record)
{
    if (!record)
        return Outcome::Refused;
    CConnect* connection = find(record->connectionName);
    if (!connection)
        return Outcome::Refused;
    // Only transparent records skip the duplicate check; a refused record goes back to the caller
    // with Overrun set.
    if (!record->transparent && connection->hasDuplicateOf(*record)) {
        record->completionCode = Completion::Overrun;
        return Outcome::Refused;
    }
    // The serial is kept because record is empty after the move and the queued record may be
    // completed and freed during submitHead.
    const quint64 serial = connection->append(std::move(record));
    if (connection->isBusy())
        return Outcome::Pending;
    // From here on the record may be completed and handed back: only the serial tells whether it is
    // still queued. A connection closed meanwhile by an owner stays alive until the event loop runs.
    connection->submitHead();
    return connection->contains(serial) ? Outcome::Pending : Outcome::CompletedAtOnce;
}

void CConnectionList::addOwner(CRequestOwner* owner)
{
    // Null and already registered owners are ignored, so each owner appears at most once.
    if (owner && std::find(m_owners.begin(), m_owners.end(), owner) == m_owners.end())
        m_owners.push_back(owner);
}

void CConnectionList::removeOwner(CRequestOwner* owner)
{
    if (!owner || std::find(m_owners.begin(), m_owners.end(), owner) == m_owners.end())
        return;
    std::erase(m_owners, owner);
    // Its requests would only be sent for nobody, ahead of everyone else's.
    for (const auto& c : m_connections)
        c->dropRecordsOf(owner->ownerId());
}

CRequestOwner* CConnectionList::findOwner(qint32 ownerId) const
{
    for (CRequestOwner* owner : m_owners) {
        if (owner->ownerId() == ownerId)
            return owner;
    }
    return nullptr;
}

void CConnectionList::dispatch(std::unique_ptr<CModbusMsg> record)
{
    // A record whose owner id is not registered is destroyed when this method returns.
    if (CRequestOwner* owner = findOwner(record->ownerId))
        owner->requestCompleted(std::move(record));
}

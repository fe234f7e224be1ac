#pragma once

#include "link/ConnectionSettings.h"

#include <memory>
#include <vector>

class CConnect;
class CModbusLibrary;
class CModbusMsg;
class CRequestOwner;

// Every open connection in the order opened, and the single way in for every request. Also the
// directory of request owners (the scan documents, in their order) used to hand completed records back.
class CConnectionList
{
public:
    enum class Outcome
    {
        Pending,         // queued or outstanding: the queue holds the record until it completes
        CompletedAtOnce, // the library refused it; it has been completed and handed to its owner
        Refused,         // a duplicate (overrun) or no such connection: the caller still has the record
    };

    explicit CConnectionList(CModbusLibrary& library);
    ~CConnectionList();
    CConnectionList(const CConnectionList&) = delete;
    CConnectionList& operator=(const CConnectionList&) = delete;

    CModbusLibrary& library() { return m_library; }

    // Appends a connection with a library handle; it is not yet registered for completions.
    CConnect* add(const CConnectionSettings& settings, MbHandle handle);
    CConnect* find(const QString& name) const;
    CConnect* findByHandle(MbHandle handle) const;
    bool isOpen(const QString& name) const;
    const std::vector<std::unique_ptr<CConnect>>& connections() const { return m_connections; }
    int count() const { return static_cast<int>(m_connections.size()); }

    // Closes the first connection of that name; false when there is none.
    bool closeByName(const QString& name);
    void closeAll();

    // The single way in for every request. Takes the record unless it is refused, in which case it is
    // left in `record` (with the overrun code for a duplicate).
    Outcome submitRequest(std::unique_ptr<CModbusMsg>& record);

    // Requests with function 5 or 6 go out as 15 or 16.
    bool forceMultipleWrites() const { return m_forceMultiple; }
    void setForceMultipleWrites(bool on) { m_forceMultiple = on; }

    void addOwner(CRequestOwner* owner);
    // The owner goes: its records still queued on any connection go too (the one a connection is
    // working on excepted).
    void removeOwner(CRequestOwner* owner);
    CRequestOwner* findOwner(qint32 ownerId) const;
    // Hands a completed record to its owner; without one the record is let go.
    void dispatch(std::unique_ptr<CModbusMsg> record);

private:
    void destroy(std::unique_ptr<CConnect> connection);

    CModbusLibrary& m_library;
    std::vector<std::unique_ptr<CConnect>> m_connections;
    std::vector<CRequestOwner*> m_owners;
    bool m_forceMultiple = false;
};

/*
 * Implements the request record's copying, its archive form and the numeric reading of its points.
 * A full copy gives the new record its own raw frame block when the source has one. copyFrom is
 * narrower: it moves only the words one response can fill. store and load must use the same
 * version, which decides whether the data words (8 and on) and the connection name (10 and on) are
 * in the record.
 */
#include "link/ModbusMsg.h"

#include "link/Archive.h"

#include <algorithm>
#include <bit>

CModbusMsg::CModbusMsg() = default;

// Members are copied one by one because the raw block is held through a unique pointer; the copy
// gets its own block with the same bytes, or none.
CModbusMsg::CModbusMsg(const CModbusMsg& other)
    : connectionName(other.connectionName), ownerId(other.ownerId), kind(other.kind), issuer(other.issuer),
      automationHandle(other.automationHandle), completionCode(other.completionCode), slave(other.slave),
      functionCode(other.functionCode), address(other.address), quantity(other.quantity), data(other.data),
      transparent(other.transparent), responseLength(other.responseLength),
      requestLength(other.requestLength), responseCapacity(other.responseCapacity)
{
    if (other.m_raw)
        m_raw = std::make_unique<std::array<quint8, 2 * RawAreaSize>>(*other.m_raw);
}

CModbusMsg& CModbusMsg::operator=(const CModbusMsg& other)
{
    if (this != &other) {
        // The whole copy is built first, so an allocation that throws for the raw block leaves
        // this record unchanged.
        CModbusMsg copy(other);
        connectionName = std::move(copy.connectionName);
        ownerId = copy.ownerId;
        kind = copy.kind;
        issuer = std::move(copy.issuer);
        automationHandle = copy.automationHandle;
        completionCode = copy.completionCode;
        slave = copy.slave;
        functionCode = copy.functionCode;
        address = copy.address;
        quantity = copy.quantity;
        data = copy.data;
        transparent = copy.transparent;
        responseLength = copy.responseLength;
        requestLength = copy.requestLength;
        responseCapacity = copy.responseCapacity;
        m_raw = std::move(copy.m_raw);
    }
    return *this;
}

CModbusMsg::~CModbusMsg() = default;

void CModbusMsg::copyFrom(const CModbusMsg& other)
{
    if (this == &other)
        return;
    ownerId = other.ownerId;
    kind = other.kind;
    issuer = other.issuer;
    connectionName = other.connectionName;
    automationHandle = other.automationHandle;
    completionCode = other.completionCode;
    slave = other.slave;
    functionCode = other.functionCode;
    address = other.address;
    quantity = other.quantity;
    // Only the first ResponseWords (2000) words are copied; words 2000-3999 of this record keep
    // their values.
    std::copy_n(other.data.begin(), ResponseWords, data.begin());
    // The transparent and length fields travel only with a raw block; without one, this record
    // keeps its own values and its block is released.
    if (other.m_raw) {
        createRawBlock();
        *m_raw = *other.m_raw;
        transparent = other.transparent;
        responseLength = other.responseLength;
        requestLength = other.requestLength;
        responseCapacity = other.responseCapacity;
    } else {
        m_raw.reset();
    }
}

void CModbusMsg::createRawBlock()
{
    if (!m_raw)
        m_raw = std::make_unique<std::array<quint8, 2 * RawAreaSize>>();
}

void CModbusMsg::releaseRawBlock()
{
    m_raw.reset();
}

void CModbusMsg::store(CArchive& ar, int version) const
{
    ar.writeU8(slave);
    ar.writeU8(functionCode);
    ar.writeU16(address);
    ar.writeU16(quantity);
    if (version >= 8) {
        // The record holds at most 4000 words; a larger quantity stores zeros beyond them so that the
        // stored count and the stored words always agree.
        for (int i = 0; i < quantity; ++i)
            ar.writeU16(i < DataWords ? data[i] : 0);
    }
    if (version >= 10)
        ar.writeString(connectionName);
}

void CModbusMsg::load(CArchive& ar, int version)
{
    const quint8 newSlave = ar.readU8();
    const quint8 newFunction = ar.readU8();
    const quint16 newAddress = ar.readU16();
    const quint16 newQuantity = ar.readU16();
    if (!ar.ok())
        return;
    if (version >= 8) {
        // Each stored word is two bytes, so a count the archive cannot hold fails before the loop:
        // quantity 300 needs 600 remaining bytes.
        if (2 * qint64(newQuantity) > ar.remaining()) {
            ar.fail(QStringLiteral("request record of %1 data words runs past the end of the data")
                        .arg(newQuantity));
            return;
        }
        for (int i = 0; i < newQuantity; ++i) {
            const quint16 word = ar.readU16();
            // Words past the 4000 the record holds are still read, to stay in step with the
            // archive, and then dropped.
            if (i < DataWords)
                data[i] = word;
        }
    }
    // Archives before version 10 carry no name, so the current one is kept.
    QString newName = connectionName;
    if (version >= 10)
        newName = ar.readString();
    if (!ar.ok())
        return;
    // The header fields and the name are replaced only once the whole record has been read.
    slave = newSlave;
    functionCode = newFunction;
    address = newAddress;
    quantity = newQuantity;
    connectionName = newName;
}

namespace {

// The registers from `first` on joined in a format's register order; callers check that they are in
// the array.
quint32 pair32(const std::array<quint16, CModbusMsg::DataWords>& d, qint64 first, bool firstIsLow)
{
    return RegisterWords::join32(&d[std::size_t(first)], firstIsLow);
}

} // namespace

float CModbusMsg::pointValue(int i, int displayFormat, int protocol) const
{
    if (i < 0)
        return 0.0f;
    const qint64 index = i;
    // Coil and input points read as 0 or 1, whatever the word's other bits.
    if (PointType::isBit(functionCode))
        return index < DataWords && data[index] != 0 ? 1.0f : 0.0f;

    if (Protocol::hasLongRegisters(protocol)) {
        if (Protocol::isLongRegisterBlock(protocol, functionCode, address)) {
            // Each point of a long block takes two words, the first being the low half: point 3
            // uses words 6 and 7.
            if (2 * index + 1 >= DataWords)
                return 0.0f;
            const quint32 v = pair32(data, 2 * index, true);
            if (Protocol::isLongIntegerBlock(address))
                return static_cast<float>(static_cast<qint32>(v));
            if (Protocol::isLongFloatBlock(address))
                return std::bit_cast<float>(v);
        }
        // On a long-register link, a long block at any other address and every other block read
        // one word per point.
        return index < DataWords ? static_cast<float>(data[index]) : 0.0f;
    }

    // The value that the n-th group of the format's registers holds.
    const int n = DisplayFormat::registers(displayFormat);
    if (n > 1) {
        // Point i of an n-register format starts at word n*i. With n = 2, point 3 joins words 6
        // and 7, and a group that would reach past word 3999 reads 0.
        if (n * index > quantity || n * index + n - 1 >= DataWords)
            return 0.0f;
        const quint64 bits = DisplayFormat::join(displayFormat, &data[std::size_t(n * index)]);
        return static_cast<float>(DisplayFormat::number(displayFormat, bits));
    }
    return index < DataWords ? static_cast<float>(data[index]) : 0.0f;
}

#include "scan/AutomationTimer.h"

#include "scan/AutomationEngine.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>

CAutomationTimer::CAutomationTimer(CDocumentHost& host, QObject* parent) : QObject(parent), m_host(host)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start(DefaultPeriodMs);
}

CAutomationTimer::~CAutomationTimer() = default;

int CAutomationTimer::setScanRate(int ms)
{
    if (ms >= MinPeriodMs && ms <= MaxPeriodMs)
        m_timer.start(ms);
    return period();
}

void CAutomationTimer::tick()
{
    // A completion within a start step may end a document (a window that closes): walk a copy and
    // re-check membership.
    const std::vector<CQuorvel64Doc*> docs = m_host.documents();
    for (CQuorvel64Doc* doc : docs) {
        const auto& now = m_host.documents();
        if (std::find(now.begin(), now.end(), doc) == now.end())
            continue;
        // A document that no client has asked anything of has no engine.
        if (CAutomationEngine* engine = doc->workers().find<CAutomationEngine>())
            engine->startStep();
    }
}

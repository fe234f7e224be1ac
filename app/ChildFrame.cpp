#include "app/ChildFrame.h"

#include "app/FrameViews.h"
#include "display/ChartWindow.h"
#include "display/DataView.h"
#include "display/PointView.h"
#include "forms/CustomView.h"
#include "link/Prompter.h"
#include "scan/DocumentFile.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"
#include "write/WriteCommands.h"
#include "write/WriteDialogs.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

CChildFrame::CChildFrame(std::unique_ptr<CQuorvel64Doc> doc, CPrompter& prompter, QWidget* parent)
    : QWidget(parent), m_doc(std::move(doc)), m_prompter(prompter)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_doc->isCustomForm()) {
        m_form = new CCustomView(*m_doc, m_prompter, this);
        layout->addWidget(m_form);
    } else {
        m_splitter = new QSplitter(Qt::Vertical, this);
        m_bar = new CPointView(*m_doc, m_splitter);
        m_view = new CQuorvel64View(*m_doc, m_splitter);
        m_splitter->addWidget(m_bar);
        m_splitter->addWidget(m_view);
        // The bar never shrinks below what its controls need, a grown window gives its new height to
        // the data, and the handle is wide enough to grab.
        m_splitter->setCollapsible(0, false);
        m_splitter->setCollapsible(1, false);
        m_splitter->setStretchFactor(0, 0);
        m_splitter->setStretchFactor(1, 1);
        m_splitter->setHandleWidth(std::max(m_splitter->handleWidth(), 7));
        layout->addWidget(m_splitter);
    }
    setWindowTitle(m_doc->title());
    connect(m_doc.get(), &CQuorvel64Doc::titleChanged, this, &QWidget::setWindowTitle);
    if (m_view) {
        // A scan window's writes; a custom form writes through its items.
        m_writes = std::make_unique<CWriteCommands>(*m_doc, m_prompter);
        WriteDialogs::showWaiting(*m_writes);
        connect(m_view, &CQuorvel64View::pointActivated, m_writes.get(), &CWriteCommands::writePoint);
        connect(m_view, &CQuorvel64View::chartRequested, this, &CChildFrame::chartRequested);
        // Capture has stopped by then; the box waits for the event loop, not inside the poll's completion.
        connect(
            &m_view->cycle(), &CScanCycle::captureFailed, this,
            [this](const QString& message) {
                m_prompter.messageBox(message, QStringLiteral("Text Capture Stopped"), CPrompter::Critical);
            },
            Qt::QueuedConnection);
    }
    resize(openingSize());
}

bool CChildFrame::isBusy() const
{
    return m_busy > 0 || (m_writes && m_writes->isRunningDialog());
}

QSize CChildFrame::openingSize() const
{
    if (!m_splitter)
        return QSize(640, 420);
    // Each row first gets half the height: the half must hold the whole bar, and the data view's half
    // whole lines (the status line and at least ten points) above its scroll bar.
    const int lineHeight = std::max(1, m_view->layout().lineHeight);
    const int chrome = 2 * m_view->frameWidth() + m_view->horizontalScrollBar()->sizeHint().height();
    const int bar = m_bar->sizeHint().height();
    int rows = 11;
    while (rows * lineHeight + chrome < bar)
        ++rows;
    const int half = rows * lineHeight + chrome;
    const int width = std::max(m_bar->sizeHint().width(), 640);
    return QSize(width, 2 * half + m_splitter->handleWidth());
}

CChildFrame::~CChildFrame()
{
    // The chart, the views and the writes refer to the document: they go first. The chart sits in a
    // window of its own in the main frame's area.
    if (m_chart) {
        QWidget* window = m_chart->parentWidget();
        delete (window ? window : static_cast<QWidget*>(m_chart.data()));
    }
    delete m_splitter;
    m_writes.reset();
    delete m_form;
}

bool CChildFrame::save(bool askForName)
{
    QString path = m_path;
    if (path.isEmpty() || askForName) {
        path = m_prompter.saveFileName(QStringLiteral("Save As"), QStringLiteral("All Files (*)"),
                                       path.isEmpty() ? m_doc->baseTitle() : path);
        if (path.isEmpty())
            return false;
    }
    QString error;
    const CFrameViews views(*this);
    if (!CDocumentFile::saveDocument(path, *m_doc, &views, &error)) {
        m_prompter.fileError(QStringLiteral("FILE OPEN ERROR"), path, error);
        return false;
    }
    m_path = path;
    m_doc->setModified(false);
    m_doc->setBaseTitle(QFileInfo(path).fileName());
    return true;
}

bool CChildFrame::queryClose()
{
    if (!m_doc->isModified())
        return true;
    const int answer =
        m_prompter.messageBox(QStringLiteral("Save changes to %1?").arg(m_doc->baseTitle()),
                              QStringLiteral("Quorvel64"), CPrompter::Question, CPrompter::YesNoCancel);
    if (answer == CPrompter::AnswerCancel)
        return false;
    if (answer == CPrompter::AnswerYes)
        return save(false);
    return true;
}

void CChildFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each row first gets half of the frame's height.
    if (!m_split && m_splitter) {
        m_split = true;
        const int half = std::max(1, m_splitter->height() / 2);
        m_splitter->setSizes({half, half});
    }
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (queryClose())
        event->accept();
    else
        event->ignore();
}

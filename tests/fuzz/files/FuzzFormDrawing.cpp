// libFuzzer target: a form file's items as the form window uses them: drawn, printed, fitted, hit and
// sampled, whatever their stored values.
#include "scan/DocumentFile.h"

#include "items/ItemDraw.h"
#include "items/MMI_TrendItem.h"
#include "link/Archive.h"
#include "link/ModbusMsg.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QGuiApplication* app = [] {
        static int argc = 1;
        static char name[] = "fuzz_form_drawing";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    CArchive ar(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CDocumentFile record;
    if (record.load(ar) != CDocumentFile::Outcome::Loaded)
        return 0;
    QImage screen(96, 96, QImage::Format_RGB32);
    QImage page(96, 96, QImage::Format_RGB32);
    for (const auto& item : record.items.items()) {
        // Bitmap paths name files of the machine: left unloaded here.
        {
            QPainter painter(&screen);
            ItemDrawing::draw(*item, painter, record.backgroundColour);
        }
        {
            QPainter painter(&page);
            ItemDrawing::print(*item, painter, 13);
        }
        item->HitTest(QPoint(5, 5));
        if (CModbusMsg* request = item->pollRequest())
            request->completionCode = 0; // drawn as a good answer too
        if (auto* trend = dynamic_cast<CMMI_TrendItem*>(item.get())) {
            trend->countDown(record.scanRate);
            for (const auto& pen : trend->pens) {
                CModbusMsg sample = pen.request;
                sample.completionCode = 0;
                trend->takeSample(sample);
            }
            QPainter painter(&screen);
            ItemDrawing::draw(*trend, painter, 0);
        }
        {
            QPainter painter(&screen);
            ItemDrawing::draw(*item, painter, record.backgroundColour);
        }
        ItemDrawing::fitToContent(*item);
    }
    return 0;
}

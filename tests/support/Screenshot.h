#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

// A hand check: with QV_SCREENSHOTS set to a folder, what a test shows is saved there as NAME.png, to be
// looked at by a person. Nothing is saved otherwise.
inline void saveShot(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("QV_SCREENSHOTS");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                   QStringLiteral(".png"));
}

inline void saveShot(QWidget& w, const char* name)
{
    if (!qgetenv("QV_SCREENSHOTS").isEmpty())
        saveShot(w.grab().toImage(), name);
}

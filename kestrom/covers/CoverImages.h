#pragma once
#include "common/Prompts.h"
#include "kestrom/localisation/MessageTable.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestrom {

// The status numbers of picture loading (0 is success); the texts name them as the imaging
// library of the Windows program did.
enum CoverStatus : int {
    kStatusOk = 0,
    kStatusGenericError = 1,
    kStatusInvalidParameter = 2,
    kStatusOutOfMemory = 3,
    kStatusWin32Error = 7,
    kStatusFileNotFound = 10,
    kStatusAccessDenied = 12,
    kStatusUnknownImageFormat = 13,
};

struct CoverPicture {
    QImage image;       // null when loading failed
    int status = kStatusOk;
};

// True when bytes decode as a picture (PNG, JPEG, ...): an HTML page or a cut PNG does not.
bool isPictureData(const QByteArray& bytes);

// Loads a stored cover: a missing file gives status 10, an unreadable one 12, a file that is
// no known picture 13, a damaged picture 2.
CoverPicture LoadCoverPicture(const QString& path);

// The text of a status ("File Not Found." for 10, "Unknown GDI+ Error." for numbers it lacks).
QString GdiplusStatusText(int status);

// For a status other than 0, a box with the status text, " GDI+ Error:" and the number, an OK
// button, titled "GDI Error". Returns the status.
int ReportGdiplusStatus(common::Prompts& prompts, int status);

// "Set Coversize": proposes the current sizes (0 counts as 160 by 225) and takes both answers
// only when neither is 0.
void askCoverSize(common::Prompts& prompts, const MessageTable& messages, int& coverWidth, int& coverHeight);
// "Set Disk Art Size": proposes the current size (0 counts as 160) and takes a non-zero answer.
void askDiscArtSize(common::Prompts& prompts, const MessageTable& messages, int& discArtSize);

} // namespace kestrom

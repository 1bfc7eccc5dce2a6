// What Kestrom reads from the WBFS tool's reports: the game list of "list" (ID, size and title
// columns up to the hyphen line), the space figures of "info" in the drive status line and the
// free space taken from it, and the "estimating ID TITLE..." report of "estimate" with its size
// line. The input is the tool's output as it arrives, decoded as the runner decodes it.
#include "fuzz/FuzzSupport.h"
#include "kestrom/drives/DriveGameRows.h"
#include "kestrom/drives/DriveList.h"
#include "kestrom/isolist/IsoScan.h"
#include "kestrom/operations/FillPlanner.h"
#include "kestrom/operations/SizeNumbers.h"
#include "kestrom/tool/OutputDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureQtApplication();
    kestrom::OutputDecoder decoder;
    const QString output =
        decoder.decode(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))) +
        decoder.flush();

    kestrom::DriveListResult list = kestrom::parseDriveList(output);
    if (list.games.empty()) __builtin_trap(); // entry 0 is always there
    for (auto key : {kestrom::DriveSort::GameName, kestrom::DriveSort::Size})
        (void)kestrom::SortHd(list.games, key);
    (void)kestrom::listOutputLacksDrive(output);

    const QString status = kestrom::driveStatusText(list.count(), output);
    (void)kestrom::freeSpaceFromStatus(status);
    (void)kestrom::fillCapacity(status, QStringLiteral(" 8.74G"));

    if (auto facts = kestrom::parseEstimateOutput(output)) {
        if (facts->id.size() > 6 || facts->sizeText.size() != 5) __builtin_trap();
        (void)kestrom::toHundredths(kestrom::sizeTextGb(facts->sizeText));
    }
    return 0;
}

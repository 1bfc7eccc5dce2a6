#include "kestrom/core/SettingsHandlers.h"

#include "kestrom/core/LanguageHandlers.h"
#include "kestrom/titles/TitlesHandlers.h"
#include "kestrom/window/Wbfs.h"
#include "platform/UserFolders.h"

#include <QAction>
#include <QFile>
#include <QRadioButton>
#include <QTimer>

namespace kestrom {

SettingsValues settingsFromWindow(const Wbfs& w)
{
    const AppState& s = w.state;
    SettingsValues v;
    v.storeRarPasswords = w.MnuStoreRAR->isChecked();
    v.askRarPasswords = w.MnuAskRAR->isChecked();
    v.rarEnabled = w.MnuRARen->isChecked();
    v.useTitlesTxt = w.MnuUseTitlestxt->isChecked();
    v.titlesPath = s.TitlesPath;
    v.includeSubdirs = w.MnuInclSub->isChecked();
    v.addOnlyGamePartition = w.MnuAddOG->isChecked();
    v.hideFileNames = w.MnuHideFnames->isChecked();
    v.onlyNewGames = w.MnuChkNew->isChecked();
    v.driveSort = w.OptHDSort[0]->isChecked() ? 0 : 1;
    v.isoSort = w.OpSort[2]->isChecked()   ? 2
                : w.OpSort[0]->isChecked() ? 0
                : w.OpSort[1]->isChecked() ? 1
                                           : -1;
    v.coverWidth = s.CoverWidth;
    v.coverHeight = s.CoverHeight;
    v.discArt = w.MnuDVDCov->isChecked();
    v.coverDirectory = s.CoverDirectory;
    v.showCovers = w.MnuShowCovers->isChecked();
    v.coverTimerRunning = w.TmrCover->isActive();
    v.isoDir = s.IsoDir;
    v.discArtDirectory = s.DiscArtDirectory;
    v.fixedPosition = w.MnuFixedPos->isChecked();
    v.burnApplication = s.BurnApplication;
    v.cover3d = w.Mnu3dCover->isChecked();
    v.channelDirectory = s.ChannelDirectory;
    v.cover3dDirectory = s.Cover3DDirectory;
    v.overwriteCovers = w.MnuOverwrite->isChecked();
    v.holdNoPictureCovers = w.MnuHoldNoCov->isChecked();
    v.languageFile = s.LanguageFile;
    v.normalCover = w.MnuNormCover->isChecked();
    v.coverUrlProfile = s.CoverUrlProfile;
    v.coverServerBase = s.CoverServerBase;
    v.titlesDatabaseUrl = s.TitlesDatabaseUrl;
    v.titlesDatabaseLanguage = s.TitlesDatabaseLanguage;
    return v;
}

void applySettingsToWindow(Wbfs& w, const SettingsValues& v)
{
    AppState& s = w.state;
    w.MnuStoreRAR->setChecked(v.storeRarPasswords);
    w.MnuAskRAR->setChecked(v.askRarPasswords);
    w.MnuRARen->setChecked(v.rarEnabled);
    w.MnuUseTitlestxt->setChecked(v.useTitlesTxt);
    s.TitlesPath = v.titlesPath;
    w.MnuInclSub->setChecked(v.includeSubdirs);
    w.MnuAddOG->setChecked(v.addOnlyGamePartition);
    w.MnuHideFnames->setChecked(v.hideFileNames);
    w.MnuChkNew->setChecked(v.onlyNewGames);
    if (v.driveSort >= 0 && v.driveSort < 2)
        w.OptHDSort[static_cast<std::size_t>(v.driveSort)]->setChecked(true);
    if (v.isoSort >= 0 && v.isoSort < 3)
        w.OpSort[static_cast<std::size_t>(v.isoSort)]->setChecked(true);
    s.CoverWidth = v.coverWidth;
    s.CoverHeight = v.coverHeight;
    w.MnuDVDCov->setChecked(v.discArt);
    s.CoverDirectory = v.coverDirectory;
    w.MnuShowCovers->setChecked(v.showCovers);
    if (v.coverTimerRunning)
        w.TmrCover->start();
    else
        w.TmrCover->stop();
    s.IsoDir = v.isoDir;
    s.DiscArtDirectory = v.discArtDirectory;
    w.MnuFixedPos->setChecked(v.fixedPosition);
    s.BurnApplication = v.burnApplication;
    if (!v.burnApplication.isEmpty()) {
        w.MnuBurn->setText(burnMenuCaption(v.burnApplication));
        w.MnuChangeBurnApp->setVisible(true);
    }
    w.Mnu3dCover->setChecked(v.cover3d);
    s.ChannelDirectory = v.channelDirectory;
    s.Cover3DDirectory = v.cover3dDirectory;
    w.MnuOverwrite->setChecked(v.overwriteCovers);
    w.MnuHoldNoCov->setChecked(v.holdNoPictureCovers);
    s.LanguageFile = v.languageFile;
    w.MnuNormCover->setChecked(v.normalCover);
    s.CoverUrlProfile = v.coverUrlProfile;
    s.CoverServerBase = v.coverServerBase;
    s.TitlesDatabaseUrl = v.titlesDatabaseUrl;
    s.TitlesDatabaseLanguage = v.titlesDatabaseLanguage;
}

void refreshBurnMenu(Wbfs& w)
{
    if (!w.state.BurnApplication.isEmpty())
        w.MnuBurn->setText(burnMenuCaption(w.state.BurnApplication));
}

void loadTitlesAtStartup(Wbfs& w)
{
    LoadTitles(w, w.state.TitlesPath);
}

void ReadSettings(Wbfs& w)
{
    // An installed copy reads the user's own file, or the one an older copy left beside the program.
    const QString path = QFile::decodeName(
        platform::userFileToRead(platform::UserFileKind::Settings,
                                 QFile::encodeName(w.applicationFolder()).toStdString(), kSettingsFileName)
            .c_str());
    SettingsValues values = settingsFromWindow(w);
    if (!readSettingsFile(path, w.dataFolder(), values))
        return;  // no file: the design defaults and the texts already applied stay
    applySettingsToWindow(w, values);

    applyStartupLanguage(w);
    refreshBurnMenu(w);

    if (w.MnuUseTitlestxt->isChecked())
        loadTitlesAtStartup(w);
    const bool rar = w.MnuRARen->isChecked();
    w.MnuAskRAR->setEnabled(rar);
    w.MnuStoreRAR->setEnabled(rar);
}

common::WriteOutcome WriteSettings(const Wbfs& w, QString* why)
{
    const QString path = w.settingsFolder() + QLatin1String(kSettingsFileName);
    return writeSettingsFile(path, formatSettings(settingsFromWindow(w), w.dataFolder()), why);
}

} // namespace kestrom

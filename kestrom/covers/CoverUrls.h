#pragma once
#include <QString>
#include <QStringList>

namespace kestrom {

// The two ways of asking a cover server for a picture.
enum class CoverUrlProfile {
    // "<base>wii/<region>/download.php?file=<ID>.png", ".../resize/...", ".../3d/...",
    // ".../discs/<ID3>.png" with the regions ntsc, ntscj and pal.
    Classic = 0,
    // "<base>wii/<type>/<region>/<ID6>.png" with the types cover, cover3D and disc and the
    // regions US, JA, KO and, for PAL games, the language region with EN as fallback.
    GameTdb = 1,
};

// Out of the box: today's community art server.
inline constexpr CoverUrlProfile kDefaultCoverUrlProfile = CoverUrlProfile::GameTdb;
inline constexpr const char* kDefaultCoverServerBase = "https://art.gametdb.com/";

enum class CoverKind { Normal, ThreeD, DiscArt };

// What a request is about: the picture kind, the game ID as the caller holds it, and the
// sizes asked of a classic server (0 = the server's standard picture).
struct CoverRequest {
    CoverKind kind = CoverKind::Normal;
    QString id;
    int width = 0;
    int height = 0;
};

// A game ID that may name a URL or a file: six ASCII letters or digits.
bool isValidGameId(const QString& id);

// The classic region path by the ID's fourth character: E ntsc, J or K ntscj, else pal.
QString classicRegion(const QString& id);

// The regions today's server is asked for, in order: US, JA or KO for NTSC games; for PAL
// games the language region of the ID's fourth character (D DE, F FR, S ES, I IT, H NL),
// followed by EN, or EN alone.
QStringList gameTdbRegions(const QString& id);

// The URLs of one request, to be tried in order while the server answers 404 (only today's
// server has more than one). base ends in "/"; the ID is upper-cased. Empty when the ID is not
// a valid game ID.
QStringList coverUrls(CoverUrlProfile profile, const QString& base, const CoverRequest& request);

} // namespace kestrom

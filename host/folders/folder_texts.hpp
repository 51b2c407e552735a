/*
 * Supplies the fixed sentences that answer a folder the rules turn down. Those holding {} are
 * format strings, so the path, and where a second {} follows the system's error, must be filled in
 * before the text is shown. The folder tests compare against many of these constants directly and
 * spell out others word for word, so a change of wording can need a change there.
 */
#pragma once
// The refusals of the folder rules. Two of them name a place the way this system writes it
// (an example path, "system folder") where the wording for another desktop would be untrue.
#include <string_view>

namespace tw::folder_texts {

// Not for network paths alone: a relative path, an empty text and a text with a control byte get
// this answer too.
inline constexpr std::string_view kNotLocal =
    "Choose a folder on a drive in this PC, for example /home/you/Games/Cairnfall 1. Network paths "
    "are not "
    "supported.";
// A path that still holds a part such as %GAMES% gets this answer.
inline constexpr std::string_view kNotFullPath =
    "Choose a full folder path, for example /home/you/Games/Cairnfall 1.";
inline constexpr std::string_view kDotDot = "The folder path may not contain \"..\".";
inline constexpr std::string_view kDriveRoot =
    "A drive cannot be the game folder. Choose a folder on it.";
inline constexpr std::string_view kSystemFolder =
    "Games cannot be installed in a system folder. Choose another folder.";
inline constexpr std::string_view kUserFolder =
    "Choose a folder of its own, not your user folder or its AppData folder.";
inline constexpr std::string_view kOwnData =
    "That folder is, holds or sits inside Tarnwick's own data folder. Choose another folder.";
inline constexpr std::string_view kIsFile = "{} is a file, not a folder.";
inline constexpr std::string_view kNoDrive = "That drive or folder does not exist.";
inline constexpr std::string_view kLink =
    "That folder is, or sits inside, a link or junction. Choose a normal folder.";
inline constexpr std::string_view kNotFixed =
    "Games can only go on a drive inside this PC. Network and removable drives are not supported.";
// Applies in both directions: with another game in opt/games/bm, both opt/games and
// opt/games/bm/sub are refused.
inline constexpr std::string_view kNesting =
    "That folder is inside, or around, another game's install folder. Choose a different one.";
inline constexpr std::string_view kNotAllowed =
    "Tarnwick is not allowed to create {} on this PC. Choose another folder.";
// The path comes first, then the system's error, as in "could not create .../sub (Not a directory
// (os error 20))".
inline constexpr std::string_view kCouldNotCreate =
    "Tarnwick could not create {} ({}). Choose another folder.";
inline constexpr std::string_view kCouldNotCheck =
    "Tarnwick could not check {} ({}). Choose another folder.";
inline constexpr std::string_view kOwnerLink =
    "{} is a link to another place, so Tarnwick will not install there. Choose another folder.";
inline constexpr std::string_view kOwnerUnknown =
    "Tarnwick could not check who owns {}. Choose another folder.";
inline constexpr std::string_view kOtherAccount =
    "{} belongs to another account on this PC, so Tarnwick will not install there. Choose another "
    "folder.";

}  // namespace tw::folder_texts

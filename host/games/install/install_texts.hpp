/*
 * Holds the fixed wording that the install commands answer with, kept apart from the code that
 * chooses between them. Some entries are whole sentences; others are format patterns whose {}
 * places are filled in order by the caller. A pattern used through fmt::runtime, as kNoneFound is,
 * has its places matched to the arguments only when it runs, so a change in their number or order
 * must be made at the place of use too. The views point at string literals and stay valid for the
 * whole program.
 */
#pragma once
// The answers of the install commands.
#include <string_view>

namespace tw::install_texts {

// Given for a real install only; a verify-only run with an empty list is let through by
// install_game.
inline constexpr std::string_view kEmptyList =
    "This build lists no files, so nothing was installed.";
// Two places, the second after a colon for the reason.
inline constexpr std::string_view kCouldNotCreate = "could not create {}: {}";
inline constexpr std::string_view kPaused = "paused";

inline constexpr std::string_view kBadVersion = "That version name cannot be used.";
inline constexpr std::string_view kNotThisFolder = "That is not this game's install folder.";
inline constexpr std::string_view kIntegrity =
    "{} failed its integrity check; it will be downloaded again.";
// Three places, in the order source, target and reason.
inline constexpr std::string_view kCouldNotMove = "Could not move {} to {}: {}";

inline constexpr std::string_view kDeleteNotPlain =
    "Refusing to delete a folder that is not a plain local path.";
inline constexpr std::string_view kDeleteNotRecorded =
    "Refusing to delete: that is not the folder Tarnwick recorded for this game.";
inline constexpr std::string_view kDeleteProtected =
    "Refusing to delete a drive, system or profile folder.";
// Adjacent literals are joined as they stand, so the space at the end of each part is needed to
// keep the words apart.
inline constexpr std::string_view kNamesStaging =
    "The file list names {}, which lies in the game folder's pre-release staging folder, so "
    "nothing was fetched.";
inline constexpr std::string_view kFolderMissing = "That folder does not exist.";
inline constexpr std::string_view kDeleteThroughLink = "Refusing to delete through a link.";
inline constexpr std::string_view kNotThisGame =
    "That folder does not look like this game's install (its program is missing), so it will not "
    "be deleted.";
inline constexpr std::string_view kNotMovedFrom =
    "Refusing to delete: that is not the folder the game was moved from.";
inline constexpr std::string_view kDeleteRecorded =
    "Refusing to delete: a game is installed in that folder or in one inside it.";
inline constexpr std::string_view kCopyIncomplete =
    "The new copy is incomplete, so the old folder is kept.";
// The full stop after the place belongs to the pattern, so a reason that ends with its own would
// show two.
inline constexpr std::string_view kDeleteFailed =
    "Could not delete the game folder: {}. Close the game and try again.";

// The answer of a discard whose wait ran out. The job's pause flag has been set by then, so a
// later try may find the job gone.
inline constexpr std::string_view kStillStopping =
    "The download is still stopping. Try Uninstall again in a moment.";
inline constexpr std::string_view kDiscardNotPlain =
    "Refusing to delete in a folder that is not a plain local path.";
inline constexpr std::string_view kCouldNotDelete = "Could not delete {}: {}";

inline constexpr std::string_view kOldIsLink =
    "The game's current folder is a link, so Tarnwick will not move it.";
inline constexpr std::string_view kChooseAgain = "Choose the new folder again.";
inline constexpr std::string_view kNotChosen =
    "That folder was not the one you chose. Choose the new folder again.";
inline constexpr std::string_view kNoSpace =
    "There is not enough free space on that drive for the game.";
inline constexpr std::string_view kOldMissing = "The game's current folder does not exist.";
inline constexpr std::string_view kNested =
    "The new folder cannot be inside the old one, or the other way round.";
inline constexpr std::string_view kNotEmpty =
    "The new folder is not empty. Choose an empty folder, or use Locate for a folder that already "
    "holds the game.";
// The place stands before a new sentence with no full stop between them, so what goes in must be a
// complete sentence.
inline constexpr std::string_view kOldKept = "{} The old folder was kept.";
inline constexpr std::string_view kCouldNotRead = "could not read {}: {}";
inline constexpr std::string_view kCouldNotWrite = "could not write {}: {}";
// The first place sits in brackets as the reason; the second ends the text and names the folder
// left behind.
inline constexpr std::string_view kOldNotRemoved =
    "The game moved, but the old folder was not removed ({}) You can delete it yourself: {}";

inline constexpr std::string_view kHiddenInTheWay =
    "{} is in the way of the move, and Tarnwick did not make it. If you do not need what is in "
    "it, delete that folder, then try again.";
// Starts in lower case and has no full stop, so it reads as a reason set into another text and not
// as an answer by itself.
inline constexpr std::string_view kOldTaken =
    "the game's old folder has been taken by another folder of that name";
// The first place names what was left behind, the second gives the reason in brackets.
inline constexpr std::string_view kLeftoverWaits =
    "A move of a game stopped part-way, and Tarnwick could not yet tidy up {} ({}). Nothing in "
    "it is deleted until then; Tarnwick tries again at its next start.";

// The first place is the picked folder, the second the list built by names_text, so the end may
// read "directly contains: game.exe, data." with at most four names.
inline constexpr std::string_view kNoneFound =
    "None of this game's files are in {} or next to it, so nothing was changed. Choose the folder "
    "that directly contains: {}.";

}  // namespace tw::install_texts

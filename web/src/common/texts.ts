// Texts that several parts of the page show, in a module that loads nothing, so any store can use
// them without depending on another part's folder.

/** What a failure without a text of its own says. */
export const SOMETHING_WRONG = 'Something went wrong, try again.';

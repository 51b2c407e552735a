// A wait in the page's tests bounds only a hang: on a loaded machine a render or a chain of
// promises that takes milliseconds here can take seconds, and no verdict may hang on that.
export const UNTIL_HANG = { timeout: 15_000 } as const;

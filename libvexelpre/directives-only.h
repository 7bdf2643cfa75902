// Peeking helpers of the directives-only scanner.
#pragma once

// P is at a backslash: the position after any escaped newlines that
// follow it (at most up to LIMIT).
const unsigned char *peek_past_escaped_newlines(const unsigned char *p,
                                                const unsigned char *limit);
// The character before P, stepping back over escaped newlines but never
// below BOUND; null at BOUND.
const unsigned char *peek_previous_char(const unsigned char *p,
                                        const unsigned char *bound);
// P is after KEYWORD's first character: the position after the keyword
// and the blanks that follow it, or null when the text is not the
// keyword on its own.
const unsigned char *peek_identifier_match(const char *keyword,
                                           const unsigned char *p,
                                           const unsigned char *limit);

// The command handlers. Each takes the tokens of its line, at least as many as its dispatch row
// asks for. A line whose arguments fail to parse changes nothing and posts nothing.
#pragma once

#include "text/tokens.h"

// "m x y": stores pos, then posts a move, or a drag while button 0 or 2 is held.
void moveto(const toks& t);
// "d n" / "u n": marks button n held or released, then posts its press or release at pos.
void press(const toks& t);
void release(const toks& t);
// "w n" / "h n": posts one line-unit scroll of n on the vertical or horizontal wheel.
void vscroll(const toks& t);
void hscroll(const toks& t);
// "k code state": posts a key-down (state 1) or key-up, tracking the modifier keys in flags.
void key(const toks& t);
// "t base64": types the decoded UTF-8 text, one character at a time.
void type(const toks& t);

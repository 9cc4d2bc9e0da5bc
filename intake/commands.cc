#include "intake/commands.h"

#include "synth/handlers.h"
#include "text/tokens.h"

// Every command letter is one byte and is compared as one: a string compare would call memcmp
// for each row tried, a cost that shows on a steady stream of commands.
struct row {
    char letter;
    size_t min;
    void (*handler)(const toks&);
};

static constexpr row table[] = {
    {'m', 3, moveto},  {'d', 2, press}, {'u', 2, release}, {'w', 2, vscroll},
    {'h', 2, hscroll}, {'k', 3, key},   {'t', 2, type},
};

static constexpr size_t widest() {
    size_t m = 0;
    for (const row& r : table) m = r.min > m ? r.min : m;
    return m;
}

const size_t maxtokens = widest();

void handle(const char* s, size_t n) {
    // Reused from line to line, so that steady input allocates nothing here.
    static toks t;
    tokenize(s, n, t, maxtokens);
    if (t.empty() || t[0].size() != 1) return;
    char c = t[0][0];
    for (const row& r : table) {
        if (c != r.letter) continue;
        if (t.size() >= r.min) r.handler(t);
        return;
    }
}

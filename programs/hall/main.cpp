// gobbla-hall: the hall of fame's server, and its client.
#include <cstdio>

int main() {
    std::fputs("gobbla-hall: not written yet\n", stderr);
    return 2;
}

/*
 * Enters the client and returns run()'s result as the exit status.
 */
#include "app.h"

int main() {
    return quarn::run();
}

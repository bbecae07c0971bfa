// The program whose build makes the test programs' shared precompiled header (g++ builds; see
// osk_add_gtest in tests/CMakeLists.txt). It runs no test.
int main() {
    return 0;
}

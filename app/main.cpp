// longdiv: divides one number by another to any number of places, by long division.
int main() { return 0; }

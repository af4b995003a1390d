// klarvo: the desktop window.
namespace klarvo {
int run(int argc, char** argv);
}

int main(int argc, char** argv) { return klarvo::run(argc, argv); }

// Program entry: hands the command line to the application shell.
int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}

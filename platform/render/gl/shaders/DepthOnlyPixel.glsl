// Depth (and stencil) only: no colour.
void main()
{
}

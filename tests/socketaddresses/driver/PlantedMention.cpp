// Names in comments pass (a sockaddr_un made elsewhere), and so do longer names.
struct my_sockaddr_un_like {
  int sockaddr_unused;
};

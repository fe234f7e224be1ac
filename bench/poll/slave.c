/* A fast modbus/TCP slave for benchmarks: libmodbus, any number of clients at once on one thread
 * (select), until it is killed. Holding register n holds n, input register n holds 7n.
 *   slave PORT [changing]
 * With "changing" every holding register counts up by one every 100 ms, so that a master that shows
 * the values has new text to draw at every poll. */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#define POINTS 2000

static long tenths(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 10 + t.tv_nsec / 100000000;
}

int main(int argc, char* argv[])
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PORT [changing]\n", argv[0]);
        return 2;
    }
    const int changing = argc > 2 && strcmp(argv[2], "changing") == 0;
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", atoi(argv[1]));
    modbus_mapping_t* map = modbus_mapping_new(POINTS, POINTS, POINTS, POINTS);
    if (!ctx || !map) {
        fprintf(stderr, "cannot set up the slave\n");
        return 1;
    }
    for (int n = 0; n < POINTS; ++n) {
        map->tab_registers[n] = (uint16_t)n;
        map->tab_input_registers[n] = (uint16_t)(7 * n);
        map->tab_bits[n] = (uint8_t)(n % 2);
    }
    const int listener = modbus_tcp_listen(ctx, 64);
    if (listener < 0) {
        fprintf(stderr, "listen: %s\n", modbus_strerror(errno));
        return 1;
    }
    fd_set clients;
    FD_ZERO(&clients);
    FD_SET(listener, &clients);
    int highest = listener;
    long shown = tenths();
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        fd_set ready = clients;
        if (select(highest + 1, &ready, NULL, NULL, NULL) < 0) {
            if (errno == EINTR)
                continue;
            perror("select");
            return 1;
        }
        if (changing) {
            const long now = tenths();
            if (now != shown) {
                for (int n = 0; n < POINTS; ++n)
                    map->tab_registers[n] = (uint16_t)(map->tab_registers[n] + (now - shown));
                shown = now;
            }
        }
        for (int fd = 0; fd <= highest; ++fd) {
            if (!FD_ISSET(fd, &ready))
                continue;
            if (fd == listener) {
                int s = listener;
                const int client = modbus_tcp_accept(ctx, &s);
                if (client >= 0 && client < FD_SETSIZE) {
                    FD_SET(client, &clients);
                    if (client > highest)
                        highest = client;
                } else if (client >= 0) {
                    close(client);
                }
                continue;
            }
            modbus_set_socket(ctx, fd);
            const int rc = modbus_receive(ctx, query);
            if (rc > 0) {
                modbus_reply(ctx, query, rc, map);
            } else if (rc < 0) { /* the client went away */
                close(fd);
                FD_CLR(fd, &clients);
            }
        }
    }
}

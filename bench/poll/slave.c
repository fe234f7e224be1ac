/* A fast modbus/TCP slave for benchmarks: libmodbus, one client at a time, serving clients one after
 * another until it is killed. Holding register n holds n. */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", atoi(argv[1]));
    modbus_mapping_t* map = modbus_mapping_new(2000, 2000, 2000, 2000);
    if (!ctx || !map) {
        fprintf(stderr, "cannot set up the slave\n");
        return 1;
    }
    for (int n = 0; n < 2000; ++n) {
        map->tab_registers[n] = (uint16_t)n;
        map->tab_input_registers[n] = (uint16_t)(7 * n);
        map->tab_bits[n] = (uint8_t)(n % 2);
    }
    int listener = modbus_tcp_listen(ctx, 1);
    if (listener < 0) {
        fprintf(stderr, "listen: %s\n", modbus_strerror(errno));
        return 1;
    }
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        if (modbus_tcp_accept(ctx, &listener) < 0)
            continue;
        for (;;) {
            const int rc = modbus_receive(ctx, query);
            if (rc > 0)
                modbus_reply(ctx, query, rc, map);
            else if (rc < 0)
                break; /* the client went away: wait for the next one */
        }
        close(modbus_get_socket(ctx));
    }
}
